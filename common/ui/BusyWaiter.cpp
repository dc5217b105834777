#include "common/ui/BusyWaiter.h"

#include <QApplication>
#include <QCloseEvent>
#include <QFrame>
#include <QHBoxLayout>
#include <QKeyEvent>
#include <QLabel>
#include <QPushButton>
#include <QSocketNotifier>
#include <QTimer>
#include <QWindow>
#include <algorithm>

#include "common/platform/Socket.h"

namespace vantrel::ui {
namespace {

// The window's dynamic property that names the indicator's anchor.
constexpr const char* kAnchorProperty = "vantrelBusyIndicatorAnchor";

// Events by which the user acts on the program. While it is busy they are dropped.
bool isUserInput(const QEvent* event) {
    switch (event->type()) {
        case QEvent::KeyPress:
        case QEvent::KeyRelease:
        case QEvent::ShortcutOverride:
        case QEvent::Shortcut:
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::NonClientAreaMouseButtonPress:
        case QEvent::NonClientAreaMouseButtonRelease:
        case QEvent::NonClientAreaMouseButtonDblClick:
        case QEvent::Wheel:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
        case QEvent::ContextMenu:
        case QEvent::TouchBegin:
        case QEvent::TouchUpdate:
        case QEvent::TouchEnd:
        case QEvent::TouchCancel:
        case QEvent::TabletPress:
        case QEvent::TabletMove:
        case QEvent::TabletRelease:
        case QEvent::DragEnter:
        case QEvent::DragMove:
        case QEvent::DragLeave:
        case QEvent::Drop:
        case QEvent::InputMethod:
        case QEvent::Close:
            return true;
        default:
            return false;
    }
}

bool isMouseEvent(const QEvent* event) {
    switch (event->type()) {
        case QEvent::MouseButtonPress:
        case QEvent::MouseButtonRelease:
        case QEvent::MouseButtonDblClick:
        case QEvent::MouseMove:
        case QEvent::HoverEnter:
        case QEvent::HoverMove:
        case QEvent::HoverLeave:
            return true;
        default:
            return false;
    }
}

// Drops user input; a close asked for by the window system is refused (a close event is
// accepted unless ignored, so it is ignored before it is dropped).
bool drop(QEvent* event) {
    if (event->type() == QEvent::Close) event->ignore();
    return true;
}

class InputSink : public QObject {
  public:
    bool eventFilter(QObject*, QEvent* event) override {
        return isUserInput(event) ? drop(event) : false;
    }
};

}  // namespace

void setBusyIndicatorAnchor(QWidget* window, QWidget* anchor) {
    window->setProperty(kAnchorProperty, QVariant::fromValue(static_cast<QObject*>(anchor)));
}

BusyWaiter::BusyWaiter(QObject* parent) : QObject(parent) {}

BusyWaiter::~BusyWaiter() {
    if (filtering_) qApp->removeEventFilter(this);
    if (indicator_) delete indicator_.data();
}

void BusyWaiter::begin(const std::string& what) {
    if (depth_++ > 0) return;
    what_ = QString::fromStdString(what);
    stopRequested_ = false;
    elapsed_.start();
    eventsRun_.invalidate();
    window_ = QApplication::activeModalWidget();
    if (!window_) window_ = QApplication::activeWindow();
    if (!window_ && QApplication::focusWidget()) window_ = QApplication::focusWidget()->window();
    QGuiApplication::setOverrideCursor(Qt::WaitCursor);
    filtering_ = true;
    qApp->installEventFilter(this);
    if (!clock_) {
        clock_ = new QTimer(this);
        clock_->setInterval(250);
        connect(clock_, &QTimer::timeout, this, [this] { showOrUpdateIndicator(); });
    }
    clock_->start();
}

void BusyWaiter::end() {
    if (depth_ == 0 || --depth_ > 0) return;
    clock_->stop();
    hideIndicator();
    // What arrived while the call ran and is still queued goes the same way.
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(this);
    filtering_ = false;
    QGuiApplication::restoreOverrideCursor();
    stopRequested_ = false;
}

pg::Waiter::Wake BusyWaiter::wait(int socket, bool read, bool write,
                                  std::chrono::milliseconds timeout) {
    const bool scoped = depth_ > 0;
    // A socket ready at once, soon after the window last had its events, is answered without
    // turning the event loop: rows streaming in would otherwise turn it every few kilobytes.
    if (scoped && eventsRun_.isValid() && eventsRun_.elapsed() < kEventsEveryMs &&
        !stopRequested_ &&
        platform::waitSocket(socket, read, write, 0) == platform::SocketWait::Ready)
        return Wake::Ready;
    if (!scoped) begin({});
    bool ready = false, timedOut = false;
    QSocketNotifier readable(static_cast<qintptr>(socket), QSocketNotifier::Read);
    QSocketNotifier writable(static_cast<qintptr>(socket), QSocketNotifier::Write);
    readable.setEnabled(read);
    writable.setEnabled(write);
    const auto onReady = [&] {
        ready = true;
        readable.setEnabled(false);
        writable.setEnabled(false);
    };
    connect(&readable, &QSocketNotifier::activated, this, onReady);
    connect(&writable, &QSocketNotifier::activated, this, onReady);
    QTimer limit;
    limit.setSingleShot(true);
    connect(&limit, &QTimer::timeout, this, [&] { timedOut = true; });
    if (timeout.count() >= 0) limit.start(static_cast<int>(timeout.count()));
    while (!ready && !timedOut && !stopRequested_)
        QCoreApplication::processEvents(QEventLoop::AllEvents | QEventLoop::WaitForMoreEvents);
    eventsRun_.start();
    Wake wake = ready ? Wake::Ready : timedOut ? Wake::Timeout : Wake::Stop;
    if (stopRequested_) {
        stopRequested_ = false;  // one request is one stop; a second Esc asks again
        wake = Wake::Stop;
    }
    if (!scoped) end();
    return wake;
}

void BusyWaiter::requestStop() {
    if (depth_ == 0) return;
    stopRequested_ = true;
}

QFrame* BusyWaiter::indicator() const {
    return indicator_ && indicator_->isVisible() ? indicator_.data() : nullptr;
}

QString BusyWaiter::indicatorText() const {
    return label_ && indicator_ ? label_->text() : QString();
}

void BusyWaiter::showOrUpdateIndicator() {
    if (depth_ == 0 || elapsed_.elapsed() < indicatorDelay_.count()) return;
    if (!window_ || !window_->isVisible()) return;
    if (!indicator_ || indicator_->parentWidget() != window_) {
        if (indicator_) delete indicator_.data();
        auto* frame = new QFrame(window_);
        frame->setObjectName(QStringLiteral("BusyIndicator"));
        frame->setFrameShape(QFrame::Box);
        frame->setAutoFillBackground(true);
        QPalette palette = frame->palette();
        palette.setColor(QPalette::Window, QColor(0xFF, 0xFF, 0xE1));
        palette.setColor(QPalette::WindowText, QColor(0, 0, 0x80));
        frame->setPalette(palette);
        auto* layout = new QHBoxLayout(frame);
        layout->setContentsMargins(8, 4, 4, 4);
        label_ = new QLabel(frame);
        label_->setObjectName(QStringLiteral("BusyIndicatorText"));
        stopButton_ = new QPushButton(QStringLiteral("Stop"), frame);
        stopButton_->setObjectName(QStringLiteral("BusyIndicatorStop"));
        stopButton_->setFocusPolicy(Qt::NoFocus);
        stopButton_->setAccessibleDescription(QStringLiteral("Esc"));
        layout->addWidget(label_);
        layout->addWidget(stopButton_);
        connect(stopButton_, &QPushButton::clicked, this, [this] { requestStop(); });
        indicator_ = frame;
    }
    const qint64 seconds = elapsed_.elapsed() / 1000;
    QString text = what_.isEmpty() ? QString() : what_ + QStringLiteral(": ");
    text += QString::number(seconds) + QStringLiteral(" s   Esc = stop");
    label_->setText(text);
    indicator_->setAccessibleName(text);
    indicator_->adjustSize();
    const QSize size = indicator_->sizeHint();
    const QRect area = window_->rect();
    QRect at(area.center().x() - size.width() / 2, area.bottom() - size.height() - 12, size.width(),
             size.height());
    const auto* anchor =
        qobject_cast<const QWidget*>(window_->property(kAnchorProperty).value<QObject*>());
    if (anchor && anchor->isVisible() && anchor->window() == window_) {
        const QRect beside(anchor->mapTo(window_.data(), QPoint(0, 0)), anchor->size());
        at.moveTo(beside.right() + 9, beside.center().y() - size.height() / 2);
        at.moveRight(std::min(at.right(), area.right() - 4));
        at.moveTop(std::max(at.top(), 0));
    }
    indicator_->setGeometry(at);
    indicator_->show();
    indicator_->raise();
}

void BusyWaiter::hideIndicator() {
    if (indicator_) indicator_->hide();
}

bool BusyWaiter::inIndicator(QObject* object) const {
    if (!indicator_) return false;
    for (QObject* o = object; o; o = o->parent())
        if (o == indicator_) return true;
    return false;
}

bool BusyWaiter::eventFilter(QObject* watched, QEvent* event) {
    if (!filtering_ || !isUserInput(event)) return false;
    if (event->type() == QEvent::KeyPress &&
        static_cast<QKeyEvent*>(event)->key() == Qt::Key_Escape) {
        requestStop();
        return true;
    }
    if (isMouseEvent(event)) {
        // A window hands its mouse events on to the widget under the mouse, where they are
        // judged: only the indicator's Stop button takes them.
        if (watched->isWindowType()) return false;
        if (inIndicator(watched)) return false;
    }
    return drop(event);
}

void discardPendingInput() {
    InputSink sink;
    qApp->installEventFilter(&sink);
    QCoreApplication::processEvents(QEventLoop::AllEvents);
    qApp->removeEventFilter(&sink);
}

ProgramWaiter::ProgramWaiter() { pg::setWaiter(&waiter_); }

ProgramWaiter::~ProgramWaiter() { pg::setWaiter(nullptr); }

}  // namespace vantrel::ui
