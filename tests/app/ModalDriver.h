#pragma once
// Drives a dialog that the code under test runs with exec(): once a visible modal T shows,
// the step plays the user's part (fill fields, press a button). A dialog the step leaves open
// is rejected, and one that never comes stops the polling after a few seconds, so a test
// fails instead of hanging.

#include <QApplication>
#include <QDialog>
#include <QPointer>
#include <QTimer>
#include <functional>
#include <memory>

template <typename T>
class TypedModalDriver {
public:
    explicit TypedModalDriver(std::function<void(T*)> step) : state(std::make_shared<State>()) {
        state->step = std::move(step);
        auto weak = std::weak_ptr<State>(state);
        state->timer.setInterval(10);
        QObject::connect(&state->timer, &QTimer::timeout, [weak] {
            auto s = weak.lock();
            if (!s) return;
            T* dialog = Showing();
            if (!dialog) {
                if (++s->ticks > 500) s->timer.stop();
                return;
            }
            s->timer.stop();
            s->ran = true;
            QPointer<T> guard(dialog);
            s->step(dialog);
            if (guard && guard->isVisible()) {
                s->leftOpen = true;
                guard->reject();
            }
        });
        state->timer.start();
    }

    // The step saw its dialog.
    bool Ran() const { return state->ran; }
    // The step saw its dialog and closed it.
    bool Done() const { return state->ran && !state->leftOpen; }

private:
    struct State {
        QTimer timer;
        std::function<void(T*)> step;
        int ticks = 0;
        bool ran = false;
        bool leftOpen = false;
    };
    // The dialog on top when it is a T, else any visible modal T.
    static T* Showing() {
        if (T* top = qobject_cast<T*>(QApplication::activeModalWidget())) return top;
        for (QWidget* widget : QApplication::topLevelWidgets()) {
            T* dialog = qobject_cast<T*>(widget);
            if (dialog && dialog->isVisible() && dialog->isModal()) return dialog;
        }
        return nullptr;
    }
    std::shared_ptr<State> state;
};

using ModalDriver = TypedModalDriver<QDialog>;
