/*
 * Builds three fixed texts: a notice, the program's details and a manual. Each function takes no
 * input, keeps no state and passes a list with one entry per line to a shared helper, which joins
 * them. Line structure is therefore set in the lists and the line ending in one place. The strings
 * do not go through tr(), so they stay in English whatever translator is installed. The release
 * number is the one part that comes from elsewhere.
 */
#include "ui/shell/shell_texts.h"

#include "engine/version.h"

#include <QStringList>

namespace kalvo {
namespace {

// Separators go between entries and not after the last, so a text ends without a line break. An
// empty entry leaves a blank line: "a", an empty string and "b" give "a", two line breaks and "b".
QString lines(const QStringList& list)
{
    // Each break is a carriage return and a line feed, so code that splits a text at the line feed
    // alone keeps a carriage return at the end of every line but the last.
    return list.join(QStringLiteral("\r\n"));
}

} // namespace

// Each paragraph is a single entry with no break inside it, so its lines depend on the width of
// whatever displays it. The manual differs in this: its lines are broken by hand.
QString splashNotice()
{
    // The compiler joins the neighbouring literals of a paragraph into one string, so the space
    // before a closing quote is what separates the words on either side. The leading tab indents
    // just the first line of a paragraph. Five entries, the heading and four paragraphs, make four
    // line breaks.
    return lines({
        QStringLiteral("PLEASE READ BEFORE USE"),
        QStringLiteral(
            "\tThis program is provided as is, without any warranty as to the accuracy of its results "
            "or their fitness for any purpose."),
        QStringLiteral(
            "\tYou are responsible for checking the validity of the data it produces before you rely "
            "on it in a design."),
        QStringLiteral(
            "\tYou may use it for your own engineering work; you may not sell it or pass it on as part "
            "of another product."),
        QStringLiteral(
            "\tRead the material under \"Help\" in the menu bar on the program's limitations and on "
            "calculation time before you start."),
    });
}

// The text is put together anew on each call, and the empty entries set its groups of lines apart.
QString aboutText()
{
    // Only the release line follows kVersion; the version in the first line is a literal of its
    // own and does not change with it. kVersion is converted as Latin-1, byte for character, so a
    // multi-byte UTF-8 character in it would come out as several wrong ones.
    return lines({
        QStringLiteral("Kalvo Version 1.01"),
        QString(),
        QStringLiteral("Release ") + QString::fromLatin1(kVersion),
        QString(),
        QStringLiteral("Brelic Microwave"),
        QStringLiteral("14 Harbour Lane"),
        QStringLiteral("Eastport, ME 04631"),
        QStringLiteral("Phone (207) 555-0142"),
        QStringLiteral("support@brelic.example"),
        QString(),
        QStringLiteral("Programming:"),
        QStringLiteral("Brelic Microwave engineering staff"),
    });
}

// The manual repeats limits and labels as plain words: the highest harmonic of 9, the step of 0.1,
// the 20 million points, the button names and the column heads of the saved file. Nothing here
// ties them to the code that applies them, so a change there has to be carried into this text by
// hand. Lines are broken by hand at roughly 65 characters, so a longer wording means moving words
// through the rest of its paragraph.
QString helpText()
{
    // The numbers can be checked by hand. An LO of 500 with inputs from 501 to 999 gives a
    // down-converted band of 1 to 499. The pair [-2, 3] yields 1500 minus twice the input, which
    // lies in that band for inputs from 501 to 749.5. The input band is 4980 steps of 0.1 wide for
    // each pair. The limit near 1e15 comes from doubles: above about 1.13e15 neighbours lie 0.25
    // apart, so adding 0.1 rounds back to the same value.
    return lines({
        QStringLiteral("KALVO - MIXER SPUR CALCULATOR"),
        QString(),
        QStringLiteral("BACKGROUND"),
        QString(),
        QStringLiteral("Kalvo predicts the intermodulation products, or spurs, that a"),
        QStringLiteral("frequency mixer generates when two signals are mixed. Such"),
        QStringLiteral("products can leave the mixer at any of its ports. The program"),
        QStringLiteral("is limited to the block converter: a mixer with one fixed"),
        QStringLiteral("input, the LO or conversion signal, and one band-limited"),
        QStringLiteral("variable input, an IF or an RF signal. Every mixer is treated"),
        QStringLiteral("either as an up-converter or as a down-converter, so inputs and"),
        QStringLiteral("outputs are named without regard to which port is called RF"),
        QStringLiteral("and which IF. Some familiarity with spur analysis is assumed"),
        QStringLiteral("in what follows."),
        QString(),
        QStringLiteral("For every signed pair of harmonics the program sweeps the"),
        QStringLiteral("input across its band and computes the output frequency"),
        QStringLiteral("N x FLO + M x FIN. A point is kept when it falls inside the"),
        QStringLiteral("wanted output band: the band that the wanted conversion"),
        QStringLiteral("product itself occupies, that is the input band plus the LO"),
        QStringLiteral("for up-conversion and the difference of the two for"),
        QStringLiteral("down-conversion. Only positive output frequencies count."),
        QStringLiteral("Every pair that lands in the band at least once becomes one"),
        QStringLiteral("line on the graph; the wanted product is always one of them."),
        QStringLiteral("A spur line that crosses the band is a problem for the"),
        QStringLiteral("frequency plan, since filtering after the mixer cannot remove"),
        QStringLiteral("it; a line that stays outside the band can be filtered."),
        QString(),
        QStringLiteral("OPERATING THE SOFTWARE"),
        QString(),
        QStringLiteral("Start-up: an intro screen comes up first. Press its START"),
        QStringLiteral("button before you enter any values; the main window then opens"),
        QStringLiteral("with a worked example already calculated."),
        QString(),
        QStringLiteral("Inputs: frequencies may be entered in MHz or in GHz; choose the"),
        QStringLiteral("unit with the button at the bottom of the window. The unit only"),
        QStringLiteral("names the axes of the graph; the numbers are used as typed."),
        QStringLiteral("The variable input acts as the RF signal for down-conversion"),
        QStringLiteral("and as the IF signal for up-conversion; choose which with the"),
        QStringLiteral("button under \"Conversion\", set to \"UP\" or \"DOWN\". Enter the"),
        QStringLiteral("lower and upper input frequencies in FIN MIN and FIN MAX, and"),
        QStringLiteral("the LO frequency in FLO."),
        QString(),
        QStringLiteral("Field values are read up to the first character that cannot"),
        QStringLiteral("belong to a number, with the point as decimal mark: \"40\","),
        QStringLiteral("\"40.0\" and \"40 GHz\" all read as 40, and an empty field reads"),
        QStringLiteral("as 0. An input band whose upper edge lies below its lower edge"),
        QStringLiteral("gives no lines. Values so large that a step of 0.1 no longer"),
        QStringLiteral("changes them (around 1e15 and above) cannot be swept and are"),
        QStringLiteral("refused with a message, as are inputs that would produce more"),
        QStringLiteral("than 20 million points."),
        QString(),
        QStringLiteral("Harmonics: M is the harmonic of the variable input and N the"),
        QStringLiteral("harmonic of the LO. The pair [M, N] names a spur, so [-2, 3] is"),
        QStringLiteral("three times the LO minus two times the input. M and N are"),
        QStringLiteral("limited to 9. Mx and Nx are the highest harmonics analysed: a"),
        QStringLiteral("larger value is refused and the field is set back to 9."),
        QString(),
        QStringLiteral("Recalculation: every press of Enter in one of the five input"),
        QStringLiteral("fields, and every change of the conversion, recalculates the"),
        QStringLiteral("results. Typing alone changes nothing until Enter is pressed."),
        QString(),
        QStringLiteral("The graph: it shows anything from a single line, the wanted"),
        QStringLiteral("conversion product [1, -1] or [-1, 1], up to a great many lines,"),
        QStringLiteral("one for every spur that falls in the output band. The"),
        QStringLiteral("calculation steps the input harmonic in 1/10 units, so its"),
        QStringLiteral("resolution is one tenth. A single-point spur touches the band"),
        QStringLiteral("only at FIN MIN or FIN MAX; when there is one, the \"SPS\" button"),
        QStringLiteral("appears at the top of the graph. Click a line on the graph to"),
        QStringLiteral("show its product next to \"Selected Spur:\". Hold the pointer"),
        QStringLiteral("over a line to read its frequencies; drag a rectangle to zoom"),
        QStringLiteral("in, and double-click or right-click to see the whole graph."),
        QString(),
        QStringLiteral("Lists: the \"VIEW ALL\" button lists every spur product found and"),
        QStringLiteral("the \"SPS\" button lists the single-point spurs. Use them as road"),
        QStringLiteral("maps when you measure spur levels on the bench. Mx and Nx above"),
        QStringLiteral("5 tend to give spur levels very low against the wanted output,"),
        QStringLiteral("so higher orders are seldom worth the extra lines."),
        QString(),
        QStringLiteral("Each row of a list holds the input frequency, the output"),
        QStringLiteral("frequency and the signed M and N of one point, with two"),
        QStringLiteral("decimals. The lists belong to the calculation they were opened"),
        QStringLiteral("on: a new calculation closes them, and opening them again shows"),
        QStringLiteral("the new points. A list of millions of rows opens at once and"),
        QStringLiteral("can be paged with the arrow, Page Up/Down, Home and End keys."),
        QString(),
        QStringLiteral("Saving: File > Save stores the calculated data as a text file"),
        QStringLiteral("with the values in columns, ready for import into a"),
        QStringLiteral("spreadsheet. Save writes the last calculation as it is."),
        QStringLiteral("The file starts with its name, the date and the time, then the"),
        QStringLiteral("column heads Fo, Fif, Mx and Nx and one line per point."),
        QString(),
        QStringLiteral("Printing and copying: File > Print sends an image of the"),
        QStringLiteral("results screen to the default printer, and Edit > Copy puts it"),
        QStringLiteral("on the clipboard as a bitmap for other programs. Both"),
        QStringLiteral("recalculate first when the graph does not match the fields."),
        QStringLiteral("A selected line is marked on the picture."),
        QString(),
        QStringLiteral("Calculation time: the calculation is heavy, since every [M, N]"),
        QStringLiteral("pair is swept in 0.1 steps across the input band. Kalvo finds"),
        QStringLiteral("the in-band steps directly instead of visiting every step, so"),
        QStringLiteral("an LO of 500 with an input band from 501 to 999 and Mx and Nx"),
        QStringLiteral("of 9 is answered at once."),
        QStringLiteral("Very wide bands with high orders can still produce millions of"),
        QStringLiteral("points, which take longer to list, save and print."),
    });
}

} // namespace kalvo
