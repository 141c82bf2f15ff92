/*
 * The subclasses add no state or behaviour after construction; each exists as a type of its own so
 * that SubTabOf can build it by class. For that their constructors must keep the same four
 * parameters in the same order.
 */
#pragma once
// The sub-tabs of object kinds whose tools are not built: an "Under Construction" heading
// and a text box that says what the kind will do. They read nothing from the pod.

#include "app/shell/BrowserTab.h"

class QLabel;
class QTextEdit;

class PlaceholderTab : public BrowserTab {
    Q_OBJECT
public:
    // The page shows the same fixed text whichever tab or pod is active, so activation has nothing
    // to refresh.
    void OnTabActivated(int) override {}

    // Both accessors lend the widgets; the page keeps ownership, so callers must not delete them.
    QLabel* Heading() const { return label; }
    QTextEdit* TextBox() const { return textEdit; }

protected:
    // An aggregate filled by position. Swapping two const char* fields would still compile and
    // would put the texts in the wrong places, so the field order and the braced lists must change
    // together.
    struct Form {
        const char* objectName;
        int width, height;
        const char* windowTitle;
        const char* toolTip;
        const char* heading;
        QRect headingGeometry;
        QRect textGeometry;
        const char* text;
    };
    PlaceholderTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                   ProgressControls* progress, DomainTab* parent, const Form& form);

private:
    // Set once in the constructor and deleted with the page, as its children.
    QLabel* label = nullptr;
    QTextEdit* textEdit = nullptr;
};

class ActivatorsTab : public PlaceholderTab {
    Q_OBJECT
public:
    ActivatorsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                  ProgressControls* progress, DomainTab* parent);
};

class CatalogsTab : public PlaceholderTab {
    Q_OBJECT
public:
    CatalogsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
                DomainTab* parent);
};

class ConfigurationsTab : public PlaceholderTab {
    Q_OBJECT
public:
    ConfigurationsTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                      ProgressControls* progress, DomainTab* parent);
};

class LinksTab : public PlaceholderTab {
    Q_OBJECT
public:
    LinksTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
             DomainTab* parent);
};

class ReferencesTab : public PlaceholderTab {
    Q_OBJECT
public:
    ReferencesTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                  ProgressControls* progress, DomainTab* parent);
};

class LocksTab : public PlaceholderTab {
    Q_OBJECT
public:
    LocksTab(Domain** currentDomainSlot, VorletBrowser* mainWindow, ProgressControls* progress,
             DomainTab* parent);
};
