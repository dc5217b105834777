#pragma once

#include <chrono>
#include <string>

namespace vantrel::pg {

// How a database call waits for its server. Connections never block inside libpq: they drive
// libpq's asynchronous interface and, whenever libpq needs the socket, ask the waiter to wait
// for it. The waiter decides how the program waits (a plain poll() in tests and tools; in the
// application a local event loop that repaints, discards user input, shows what is being done
// and lets the user stop), so that this layer stays free of any user interface.
class Waiter {
  public:
    enum class Wake {
        Ready,    // the socket is ready (or may be: libpq is asked again)
        Timeout,  // the time limit passed first
        Stop,     // the user asked to stop the call
    };

    virtual ~Waiter() = default;

    // A call starts and ends; what is a short description of the work, for the user. Calls
    // may nest only through begin/end pairs; every begin has its end.
    virtual void begin(const std::string& what) { (void)what; }
    virtual void end() {}

    // Waits until socket is readable (read) or writable (write), until timeout passes (a
    // negative timeout waits without a limit), or until the user asks to stop.
    virtual Wake wait(int socket, bool read, bool write, std::chrono::milliseconds timeout) = 0;
};

// Waits with poll(); the user cannot stop it.
class PollWaiter : public Waiter {
  public:
    Wake wait(int socket, bool read, bool write, std::chrono::milliseconds timeout) override;
};

// The waiter every database call of this thread uses: the one set by setWaiter, else a
// PollWaiter.
Waiter& waiter();
// Sets this thread's waiter (nullptr goes back to poll()). The caller keeps it alive while
// set. The program sets one for its GUI thread; other threads (in tests) wait with poll().
void setWaiter(Waiter* w);

// What the program is doing while a statement runs, shown by the waiter; set by a window for
// the length of its call, as an RAII scope. Without one, the statement's own name is shown.
class Activity {
  public:
    explicit Activity(std::string what);
    ~Activity();
    Activity(const Activity&) = delete;
    Activity& operator=(const Activity&) = delete;

    // The innermost activity, or empty text when there is none.
    static const std::string& current();

  private:
    std::string previous_;
};

// Brackets one call with the waiter's begin and end, exception-safe.
class WaitScope {
  public:
    explicit WaitScope(const std::string& what) : w_(pg::waiter()) { w_.begin(what); }
    ~WaitScope() { w_.end(); }
    WaitScope(const WaitScope&) = delete;
    WaitScope& operator=(const WaitScope&) = delete;
    Waiter& waiter() const { return w_; }

  private:
    Waiter& w_;
};

}  // namespace vantrel::pg
