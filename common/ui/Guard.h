#pragma once

#include <QObject>
#include <QWidget>
#include <functional>
#include <type_traits>
#include <utility>

namespace vantrel::ui {

// Runs an event handler. A failure it raises (vantrel::Error, any std::exception or anything
// else thrown) ends the handler and is shown in the application-wide error box; nothing
// escapes into Qt's event loop and the program carries on in the state the handler left.
// Returns true when the handler finished without a failure. The box stands over the window of
// parent when it is given and shown, else over the active window.
bool guard(const std::function<void()>& handler, QWidget* parent = nullptr) noexcept;

// QObject::connect() whose slot runs through guard(); a failure's box stands over context's
// window when context is a widget. The functor takes either all of the signal's arguments or
// none.
template <typename Sender, typename Signal, typename Functor>
QMetaObject::Connection connectGuarded(const Sender* sender, Signal signal, const QObject* context,
                                       Functor functor) {
    QWidget* parent = context && context->isWidgetType()
                          ? const_cast<QWidget*>(static_cast<const QWidget*>(context))
                          : nullptr;
    return QObject::connect(
        sender, signal, context, [functor = std::move(functor), parent](auto&&... args) mutable {
            guard(
                [&] {
                    if constexpr (std::is_invocable_v<Functor&, decltype(args)...>)
                        functor(std::forward<decltype(args)>(args)...);
                    else
                        functor();
                },
                parent);
        });
}

}  // namespace vantrel::ui
