#pragma once
// Drives the next modal dialog as a user would: once it is up, the step runs on it (fill
// fields, press a button). A dialog that is still open after the step, or one that never
// came up, is rejected so no test hangs; Ran() tells whether the step saw a dialog.

#include <QApplication>
#include <QDialog>
#include <QTimer>
#include <functional>
#include <memory>

class ModalDriver {
public:
    explicit ModalDriver(std::function<void(QDialog*)> step) : state(std::make_shared<State>()) {
        state->step = std::move(step);
        Poll(state);
    }
    bool Ran() const { return state->ran; }

private:
    struct State {
        std::function<void(QDialog*)> step;
        bool ran = false;
        int tries = 0;
    };
    static void Poll(const std::shared_ptr<State>& s) {
        QTimer::singleShot(10, [s] {
            auto* dialog = qobject_cast<QDialog*>(QApplication::activeModalWidget());
            if (!dialog) {
                if (++s->tries < 300) Poll(s);
                return;
            }
            s->ran = true;
            s->step(dialog);
            if (dialog->isVisible()) dialog->reject();
        });
    }
    std::shared_ptr<State> state;
};
