#pragma once

#include <QElapsedTimer>
#include <QObject>
#include <QPointer>
#include <QString>
#include <chrono>

#include "data/pg/Wait.h"

class QFrame;
class QLabel;
class QPushButton;
class QTimer;
class QWidget;

namespace vantrel::ui {

// How the program waits for its database server. While a call runs, the GUI thread turns a
// local event loop: windows repaint and follow moves and resizes, but no user input reaches
// them; input that arrives meanwhile is discarded, never replayed once the call is over. After
// indicatorDelay a small indicator appears at the foot of the window that made the call,
// saying what is being done, the seconds elapsed and "Esc = stop"; Esc or its Stop button
// asks the call to stop.
class BusyWaiter : public QObject, public pg::Waiter {
    Q_OBJECT
  public:
    explicit BusyWaiter(QObject* parent = nullptr);
    ~BusyWaiter() override;

    void begin(const std::string& what) override;
    void end() override;
    Wake wait(int socket, bool read, bool write, std::chrono::milliseconds timeout) override;

    void setIndicatorDelay(std::chrono::milliseconds delay) { indicatorDelay_ = delay; }
    // The indicator while it is shown (for tests), else null.
    QFrame* indicator() const;
    // The indicator's text, e.g. "Import serial no: 3 s   Esc = stop".
    QString indicatorText() const;

    // Asks the running call to stop, as Esc does.
    void requestStop();

    bool eventFilter(QObject* watched, QEvent* event) override;

  private:
    void showOrUpdateIndicator();
    void hideIndicator();
    bool inIndicator(QObject* object) const;

    int depth_ = 0;
    QString what_;
    static constexpr int kEventsEveryMs = 20;
    QElapsedTimer elapsed_;
    QElapsedTimer eventsRun_;  // since the events last ran in a wait of this call
    std::chrono::milliseconds indicatorDelay_{1000};
    bool stopRequested_ = false;
    bool filtering_ = false;
    QPointer<QWidget> window_;
    QPointer<QFrame> indicator_;
    QLabel* label_ = nullptr;
    QPushButton* stopButton_ = nullptr;
    QTimer* clock_ = nullptr;
};

// Names the control of window beside which the busy indicator stands (to its right, centred on
// it), so that it covers nothing the user reads while waiting, such as a log's last lines;
// without one it stands at the foot of the window.
void setBusyIndicatorAnchor(QWidget* window, QWidget* anchor);

// Runs the pending events with user input discarded: what the user typed or clicked while the
// program was busy without waiting on the server (loading a workbook, building a payload) is
// dropped instead of being replayed afterwards.
void discardPendingInput();

// The application's BusyWaiter, made the database layer's waiter for the life of this object.
class ProgramWaiter {
  public:
    ProgramWaiter();
    ~ProgramWaiter();
    ProgramWaiter(const ProgramWaiter&) = delete;
    ProgramWaiter& operator=(const ProgramWaiter&) = delete;
    BusyWaiter& waiter() { return waiter_; }

  private:
    BusyWaiter waiter_;
};

}  // namespace vantrel::ui
