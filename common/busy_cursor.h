// The busy cursor for as long as the guard lives, restored on every way out.
#pragma once

#include <QCursor>
#include <QGuiApplication>

namespace kalvo {

class BusyCursor {
public:
    BusyCursor() { QGuiApplication::setOverrideCursor(Qt::BusyCursor); }
    ~BusyCursor() { QGuiApplication::restoreOverrideCursor(); }
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

} // namespace kalvo
