#pragma once
// Drives a dialog that the code under test runs with exec(): once a visible modal T shows,
// the action plays the user's part. A dialog the action leaves open is rejected, and one
// that never comes is noted, so a test fails instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

template <typename T>
class TypedModalDriver {
public:
    explicit TypedModalDriver(std::function<void(T*)> action) : state(std::make_shared<State>()) {
        state->action = std::move(action);
        auto weak = std::weak_ptr<State>(state);
        state->timer.setInterval(10);
        QObject::connect(&state->timer, &QTimer::timeout, [weak] {
            auto s = weak.lock();
            if (!s) return;
            if (++s->ticks > 500) {  // five seconds of polls without the dialog
                s->timer.stop();
                return;
            }
            for (QWidget* widget : QApplication::topLevelWidgets()) {
                T* dialog = qobject_cast<T*>(widget);
                if (!dialog || !dialog->isVisible() || !dialog->isModal()) continue;
                s->timer.stop();
                s->ran = true;
                QPointer<T> guard(dialog);
                s->action(dialog);
                if (guard && guard->isVisible()) {
                    s->leftOpen = true;
                    guard->reject();
                }
                return;
            }
        });
        state->timer.start();
    }

    // The action ran, and closed its dialog.
    bool Done() const { return state->ran && !state->leftOpen; }

private:
    struct State {
        QTimer timer;
        std::function<void(T*)> action;
        int ticks = 0;
        bool ran = false;
        bool leftOpen = false;
    };
    std::shared_ptr<State> state;
};
