#pragma once
// The answer the screens that rename objects or edit their tags give to an edit the engine
// refused because an object's tag values did not read back: the edit is not shown as done;
// a warning box says why instead.

class QString;
class QWidget;

namespace Platform {
class Status;
}

namespace Ui {

// True when why is a failure: a warning box titled title (the action's) then said "The tag
// values could not be read from the pod:" and named the reason, and the caller must not
// show the edit as made. False for Ok (no box). GUI thread only.
bool RefuseUnreadTags(QWidget* parent, const QString& title, const Platform::Status& why);

}  // namespace Ui
