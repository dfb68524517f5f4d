/*
 * Tracks windows through QPointer, which turns null when a window is deleted elsewhere, so entries
 * need no explicit removal and null ones are pruned later.
 */
#include "ui/shell/window_registry.h"

#include "common/window_front.h"

#include <ranges>

namespace kalvo {

void WindowRegistry::add(QWidget* window)
{
    std::erase_if(m_windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
    m_windows.emplace_back(window);
}

bool WindowRegistry::closeAll()
{
    std::erase_if(m_windows, [](const QPointer<QWidget>& w) { return w.isNull(); });
    // Walks a copy, because a close may run code that adds windows and would invalidate iterators
    // into the member.
    const std::vector<QPointer<QWidget>> windows = m_windows;
    for (const QPointer<QWidget>& w : std::views::reverse(windows))
        if (w && w->isVisible() && !w->close())
            return false;
    return true;
}

void WindowRegistry::discardAll()
{
    // Taken out first: closing one window may open or close another.
    const std::vector<QPointer<QWidget>> windows = std::exchange(m_windows, {});
    for (const QPointer<QWidget>& w : std::views::reverse(windows))
        discardWindow(w);
}

} // namespace kalvo
