#pragma once

namespace vantrel::ui {

// The wait cursor while the program works without waiting on the server (reading and showing
// the register, loading a workbook, building a payload), for the life of this object. The
// pending paints run first, so that the cursor and what the window last showed are on the
// screen while the program works. What the user typed or clicked while the program was busy
// is dropped, on entry and again on leaving, never replayed afterwards, as it is while the
// program waits on the server.
class BusyCursor {
  public:
    BusyCursor();
    ~BusyCursor();
    BusyCursor(const BusyCursor&) = delete;
    BusyCursor& operator=(const BusyCursor&) = delete;
};

}  // namespace vantrel::ui
