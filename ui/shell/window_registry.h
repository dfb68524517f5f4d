// The windows open beside the main window, in the order they opened, so shutdown closes them newest first.
#pragma once

#include <QPointer>
#include <QWidget>

#include <vector>

namespace kalvo {

class WindowRegistry {
public:
    // A window that deletes itself when closed; one the user closes drops out by itself.
    void add(QWidget* window);
    // Asks every window still open to close, newest first; false at the first that refuses (it has
    // unsaved work its user kept), which stays open with the ones before it.
    bool closeAll();
    // Closes and discards every window still open, newest first.
    void discardAll();

private:
    std::vector<QPointer<QWidget>> m_windows;
};

} // namespace kalvo
