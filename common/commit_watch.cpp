#include "common/commit_watch.h"

#include <QLineEdit>
#include <QTimer>

#include <memory>

namespace kalvo {

void watchCommits(QLineEdit* edit, std::function<void()> commit)
{
    struct Watch {
        bool typing = false; // the change under way comes from the keyboard, not the program
        bool dirty = false;  // typed since the last commit
    };
    auto watch = std::make_shared<Watch>();
    auto* pause = new QTimer(edit);
    pause->setSingleShot(true);
    pause->setInterval(kCommitPauseMs);
    auto commitTyped = [watch, pause, commit] {
        pause->stop();
        if (!watch->dirty)
            return;
        watch->dirty = false;
        commit();
    };
    // textEdited comes just before the textChanged of the same keystroke.
    QObject::connect(edit, &QLineEdit::textEdited, pause, [watch, pause] {
        watch->typing = true;
        watch->dirty = true;
        pause->start();
    });
    QObject::connect(edit, &QLineEdit::textChanged, pause, [watch, pause, commit] {
        if (watch->typing) {
            watch->typing = false;
            return;
        }
        pause->stop();
        watch->dirty = false;
        commit();
    });
    QObject::connect(pause, &QTimer::timeout, edit, commitTyped);
    QObject::connect(edit, &QLineEdit::editingFinished, pause, commitTyped);
}

} // namespace kalvo
