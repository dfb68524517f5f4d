// What help() shows for the module, and the few pieces of it written in Python.
#pragma once

namespace kalvo::python::doc {

// A raw string keeps line breaks and leading spaces as typed, so its lines start at the left
// margin whatever the code's indentation. The sign convention stated here holds for the texts
// below: with Fin 100 and LO 110, M = -1 and N = 1 give an output of 10.
inline constexpr const char* module = R"(Kalvo's mixer spur calculations and frequency plans.

Frequencies are plain numbers in the user's unit; `unit` ("Hz", "kHz", "MHz", "GHz", default "MHz") only says
which unit a Touchstone file's frequencies are converted into. M is the input harmonic and N the LO
harmonic, signed; a product's output is M*Fin + N*LO. Levels are dB below the wanted output (positive =
weaker); NaN where a level is unknown.

A value that cannot be used raises ValueError, a calculation refused for its values (too large to
calculate with) raises kalvo.Refused, each with the command line's message; a file that cannot be read
raises OSError naming it.)";

// Adjacent literals are joined without a separator, so the space before each closing quote is part
// of the sentence.
inline constexpr const char* refused =
    "A calculation refused for its values: numbers too large to calculate with, a sweep that would not end "
    "or that needs more points or memory than a run may take.";

// The promise about lifetime binds the code that hands out the views: they must keep the arrays
// alive themselves instead of relying on the result object.
inline constexpr const char* sweepResult = R"(The points of one sweep.

fin and fout are read-only numpy views of the engine's own arrays (no copy); they stay valid after this
object is gone. m, n and line give each point's harmonics and line number (from 1), made on first use;
lines holds one row per line: m, n, first_row, point_count.)";

// The grid is in the input, so the output moves by |M| times the step: a product with |M| = 9
// jumps 0.9 from one point to the next and can step over a narrow output band. The exact edges
// come from segments().
inline constexpr const char* sweep =
    R"(The spurs of the main window's calculation: every signed product M*Fin + N*LO (|M| <= mx, |N| <= nx,
both at most 9) swept over the input band in steps of 0.1, the points whose output lies in the output
band (the wanted band: Fin - LO, LO - Fin or, with up=True, Fin + LO).)";

// For a table taken at -10 dBm and driven at -5 dBm, a product with |M| = 3 listed at 60 dB comes
// to 60 - 5 * 2 = 50 dB; one with |M| = 1 keeps its level.
inline constexpr const char* levelTable = R"(LevelTable(rows, pin_ref=None)

A spur level table: rows[i][j] is dB below the wanted output for |M| = i, |N| = j; None (or a row too
short) is unknown, 99 or more is negligible. pin_ref is the input drive (dBm) the levels were taken at:
each dB of drive above it brings a product of |M| > 1 |M| - 1 dB closer (level(m, n, drive)).
LevelTable.read(path) reads a table file as kalvo-spurs --levels does; write(path) and text() write one.)";

// An interval is the output band solved for the input: with LO 90 and an output band 9..11, the
// product (2, -2) is in the band for 2 * Fin - 180 from 9 to 11, so Fin runs from 94.5 to 95.5.
inline constexpr const char* segments =
    R"(The exact segments of the fixed-LO plan, as kalvo-spurs --format segments gives them: for every product
that reaches the output band (the wanted band unless out_min/out_max are given), the closed input
interval where its output is in the band. Fields m, n, fin_min, fin_max, fout_min, fout_max, suppression
(NaN unknown; with out_filter the worst over the interval), counted (a spur under the level settings) and
wanted. levels is a LevelTable or a table file; drive scales it from its pin_ref; a product counts where
its level is below floor, an unknown one where unknown="count"; with_feedthrough adds M = 0 and N = 0;
out_filter (a Filter, a filter description or a Touchstone file) is the IF filter.)";

// These are what the counted segments leave of the wanted one: a wanted interval 99..101 with a
// spur on 100.2..100.4 leaves 99..100.2 and 100.4..101, the spur closing one end of each.
inline constexpr const char* cleanInputs =
    R"(The inputs where the wanted output is in the band and no counted spur is: fields fin_min, fin_max, below
and above (what closes each end). Takes the arguments of segments().)";

inline constexpr const char* windows =
    R"(The clean output channels of width bandwidth: fields centre_min, centre_max (where a channel's centre may
lie), below and above. Takes the arguments of segments() and bandwidth.)";

// With LO 90 and the wanted Fin - LO, the product (2, -3) differs from it by Fin - 180, so a
// bandwidth of 2 gives the interval 179..181 and an exact crossing at 180. A product with the
// wanted one's M keeps a constant distance, hence the NaN.
inline constexpr const char* crossings =
    R"(The co-channel crossings: where a counted product lies within bandwidth/2 of the wanted output. Fields m, n,
fin_min, fin_max, fin_exact (where the two coincide; NaN when parallel) and suppression.)";

// An IF has to suit all bands at once, so each band can only remove IFs from the result. For a
// low-side channel at 100 and an IF of 10 the LO is 90 and the image lies at 80.
inline constexpr const char* ifSearch =
    R"(The IFs in if_min..if_max that no counted product of any band reaches, image included. bands is a list of
dicts with min, max (the input band), bandwidth (the channel), side ("low": LO = f - IF, "high": LO =
f + IF, "sum": LO = IF - f) and optionally levels (a LevelTable or a table file). Fields if_min, if_max, below, above.)";

// The same description is accepted wherever an argument goes through filterOf. Conversion means
// that a file's point at 2.4 GHz is found at 2400 when the unit is MHz.
inline constexpr const char* filter = R"(Filter(description, unit="MHz")

A filter's attenuation: an analytic description TYPE:RESPONSE[:key=value...] (lowpass, highpass, bandpass,
bandstop; butterworth, chebyshev, ideal; keys order, fc, f1, f2, ripple, floor) or a Touchstone .s2p file,
its frequencies converted into `unit`. attenuation(f) and inside(f) take a number or an array.)";

// An interferer interval is the output band's width divided by |M|: with LO 90 and an output band
// 9.9..10.1, the product (2, -2) answers to inputs 94.95..95.05.
inline constexpr const char* responses =
    R"(The spurious responses of a receiver at a fixed LO, as kalvo-plan responses gives them: every interferer
interval a product converts into the output band, its worst level through the preselector, the
input-referred level and margin against `sensitivity` (dBm) and against a limit `mask` file.)";

// With "tracking:10:40" a window 10 wide follows the tuned channel and a response outside it is 40
// dB weaker; without the 40 nothing outside passes. A birdie needs no interferer: at IF 10 on the
// low side the product (2, -3) of the tuned signal is 2f - 3(f - 10) = 30 - f, which meets the IF
// at f = 20.
inline constexpr const char* tune =
    R"(A receiver tuned across band = (r0, r1) with its LO at f - IF (side="low"), f + IF ("high") or
IF - f ("sum"), as kalvo-plan tune plans it. The result's responses, birdies and ranges are Records; preselector is
"fixed:F1:F2[:R]", "tracking:W[:R]" (R dB of rejection outside the band) or a filter description or
Touchstone file.)";

// With factor 4 and a synthesizer at 25 the LO is 100, and a leaked third harmonic acts as a
// second LO at 75 that converts 84..86 into 9..11. A table cell of 60 dB and a leak of 30 dBc add
// up to 90.
inline constexpr const char* leaks =
    R"text(A multiplied LO's leaked synthesizer harmonics as kalvo-plan leaks finds them: LO = factor*synth, and
each (k, dbc) of leaks a harmonic k*synth let through dbc below the LO. Records k, m, n, fin_min, fin_max,
fout_min, fout_max, level_db (the table's cell plus the leak's dBc; NaN without one) and inverted, where a
product m*f + n*(k*synth) converts band_in into band_out.)text";

// The stretches are in tuned frequency, not LO: with IF 10 on the low side, pd 20 and loop_bw 0.2,
// the LO multiple at 100 spoils tunings from 109.8 to 110.2.
inline constexpr const char* boundaryChannels =
    R"text(A PLL's integer-boundary channels as kalvo-plan boundary finds them: the tuned stretches of band where
the LO (side as for tune) lies closer than loop_bw to a multiple of pd. Records ft_min, ft_max, multiple.)text";

inline constexpr const char* clockZones =
    R"text(The clock frequencies in range whose harmonics 1..harmonics all stay out of every keep_out band, as
kalvo-plan clock finds them: Records clock_min, clock_max, below, above, each zone exact.)text";

// At fs = 100 the band 70..80 folds to 20..30. The band 95..110 folds its ends to 5 and 10, but it
// holds 100, so the result is 0..10.
inline constexpr const char* fold =
    R"text(The band (a, b) folded by the sample rate fs into the first Nyquist zone: (low, high), exact, with 0
where the band holds a multiple of fs and fs/2 where it holds an odd multiple of fs/2.)text";

// The list starts at k = 2. At fs = 100 and a wanted band 32..35, the second harmonic folds to 100
// - 2f, which lies in that band for inputs from 32.5 to 34.
inline constexpr const char* adc =
    R"text(An ADC's harmonics folded onto the wanted band, as kalvo-plan adc finds them: harmonics are HD2,
HD3, ... in dBc (None: unknown) at pin_ref. Records k, fold_min, fold_max, fin_min, fin_max (a record for
each interval of inputs whose harmonic lands on the wanted fold; NaN where it misses) and level_db.)text";

// At fs = 100 an output at 30 has images at 70 and 130 for j = 1, and at 170 and 230 for j = 2.
inline constexpr const char* dacImages =
    R"text(A DAC's images j*fs -+ out under its hold ("nrz" or "rz"), as kalvo-plan dac lists them: Records j,
sign, f and db (below the wanted).)text";

// Staying in one zone bounds the rate on both sides: a band 70..80 fits the second zone for rates
// from 80 to 140, and a guard of 2 narrows that to 82..136.
inline constexpr const char* sampleRateMap =
    R"text(The exact map of sample rates fs_min..fs_max where the band stays in one Nyquist zone (guard from its
edges) and no counted harmonic folds onto it, as kalvo-plan fsmap gives it: Records fs_min, fs_max,
margin_db and limited_by.)text";

// A second sighting at another tuning separates products that agree at the first. With IF 10 on
// the low side, a spur at 110 while tuned to 100 fits both 2 * IF + LO and 2 * LO - 7 * IF; tuned
// to 105 they part, to 115 and 120.
inline constexpr const char* identify =
    R"text(Which product a spur measured on the bench is, as kalvo-plan identify finds it. spurs: (f, at)
pairs, each spur's frequency and the tuning (or a chain's input tone) it was seen at. With if_centre and
side the combinations are m*IF + n*LO, the LO following the tuning; with los (a chain's LOs) they are
m*f + n1*LO1 + ..., f the input tone. Records m, n (n1, n2, ... for several LOs), order, predicted_db (NaN
without a table) and name, the lowest order first; only what fits every spur within the tolerance.)text";

// The named delimiter is needed here: the text contains a closing parenthesis followed by a quote,
// which would end a plain raw string. The formula takes P in watts, so 10 W asks for 53 dB below a
// 40 dBm carrier, or -13 dBm.
inline constexpr const char* emissions =
    R"text(A transmitter tuned across band = (t0, t1) with its LO at f_t - IF (side="low") or f_t + IF ("high"),
as kalvo-plan emissions plans it: every product's output across the tuning, its level after out_filter in
dBc and dBm, and its worst margin to the limit (limit: dB below the carrier, 43 or "43+10log(P)";
limit_dbm;
or limit_mask, a mask file). The result's emissions (the least margin first, NaN where the table has no
level) and compliant ranges are Records. bandwidth and rbw correct a product of the modulated IF to the
reference bandwidth.)text";

// A fixed or tracking preselector gives a response one level over its interval, while a filter's
// attenuation would vary along it and break the steps. Responses holding 10..12 and 11..13 can
// change the map only at 10, 11, 12 and 13.
inline constexpr const char* ifMap =
    R"(The margin of a tuned receiver (as tune takes it, without the IF) over the IFs if_min..if_max.

At each IF the weakest response counted across the tuning range, the floor where none counts; each
response holds one closed interval of IFs, solved exactly, so the map is a step function with exact edges.
Records if_min, if_max, margin_db, worst_ft (NaN where clean), limited_by ('image', 'half-if', '(2,-2)',
'clean'). A fixed or tracking preselector.)";

// The records that run returns have different fields for different parts, so a caller should know
// the part before reading them.
inline constexpr const char* plan =
    R"(A plan file: a chain (an input band, up to three mixers with their filters, an output band), or a
design holding any of the planner's parts (mixer, levels, filters, responses, tuning, IF search, chain).

Plan.open(path) reads one (the format is in docs/plan-format.md); parts lists what it can answer for;
run(part) plans a part: the chain's paths (path, fin_min, fin_max, fout_min, fout_max, suppression,
worst_fin, inverted, ...), the mixer's responses, the tuned receiver or the clean IF zones.
diff(other) lists what differs; save(path) writes it back.)";

} // namespace kalvo::python::doc
