/*
 * Builds each placeholder page from one set of literals. A subclass constructor hands a braced
 * Form up to PlaceholderTab, whose constructor sets the page's name, size, title and tool tip and
 * then creates the heading and the text box. Positions are fixed pixel rectangles with no layout,
 * so the child widgets stay where they are put when the page is resized. CatalogsTab is the one
 * page that adds a child widget of its own once the shared part is built.
 */
#include "app/shell/PlaceholderTabs.h"

#include <QFont>
#include <QLabel>
#include <QTextEdit>

#include "app/shell/DomainTab.h"

// form is a temporary made in the subclass's initializer list, so it is only read here and no
// reference to it is kept. The setters take QString, which holds its own copy of each text.
PlaceholderTab::PlaceholderTab(Domain** currentDomainSlot, VorletBrowser* mainWindow,
                               ProgressControls* progress, DomainTab* parent, const Form& form)
    : BrowserTab(currentDomainSlot, mainWindow, progress, parent) {
    // QLatin1String reads one byte as one character, so the Form texts must stay within Latin-1; a
    // UTF-8 sequence in them would show as several wrong characters.
    setObjectName(QLatin1String(form.objectName));
    resize(form.width, form.height);
    setWindowTitle(QLatin1String(form.windowTitle));
    setToolTip(QLatin1String(form.toolTip));
    // Passing this as parent makes the page own the label, so no destructor has to delete it.
    label = new QLabel(QLatin1String(form.heading), this);
    label->setObjectName(QStringLiteral("label"));
    // font() gives the caller a copy; the new size takes effect only when the copy is set back
    // with setFont.
    QFont font = label->font();
    font.setPointSize(12);
    label->setFont(font);
    label->setGeometry(form.headingGeometry);
    textEdit = new QTextEdit(this);
    textEdit->setObjectName(QStringLiteral("textEdit"));
    textEdit->setGeometry(form.textGeometry);
    // Plain text is shown as written, without being interpreted as markup, and each \n in the Form
    // starts a new paragraph.
    textEdit->setPlainText(QLatin1String(form.text));
}

// The braces fill Form strictly in field order: object name, width, height, window title, tool
// tip, heading, the two rectangles, text. The text box here spans 20 + 581 = 601 of 726 pixels
// across and 50 + 381 = 431 of 495 down.
ActivatorsTab::ActivatorsTab(Domain** slot, VorletBrowser* window, ProgressControls* progress,
                             DomainTab* parent)
    : PlaceholderTab(slot, window, progress, parent,
                     {"ActivatorsTab", 726, 495, "ActivatorsTab", "Display 'Activator' Vorlets.",
                      "Activators Tab Under Construction", QRect(20, 20, 581, 21),
                      QRect(20, 50, 581, 381),
                      "Once implemented, Activator Vorlets will enable the 'Activation' of "
                      "content like movies, software, photos, and music.\n"}) {}

CatalogsTab::CatalogsTab(Domain** slot, VorletBrowser* window, ProgressControls* progress,
                         DomainTab* parent)
    : PlaceholderTab(slot, window, progress, parent,
                     {"CatalogsTab", 840, 479, "CatalogsTab",
                      "Display 'Catalog' Vorlets for the currently selected Pod.",
                      "Catalogs Tab Under Construction", QRect(20, 10, 771, 51),
                      QRect(10, 60, 471, 291),
                      "Once implemented, Catalog Vorlets will show contents of other Pods that "
                      "have been cataloged.\n"}) {
    // No member keeps this label; the page owns it as its parent, and its object name is the way
    // to find it. Its 16-pixel square lies inside the heading's rectangle, and as the later
    // sibling it is stacked above the heading.
    auto* info = new QLabel(this);
    info->setObjectName(QStringLiteral("label_CatalogInfo"));
    info->setGeometry(272, 29, 16, 16);
}

// The adjacent literals join into one string, in which the two \n marks make three paragraphs; a
// space must stay at each join or two words would run together.
ConfigurationsTab::ConfigurationsTab(Domain** slot, VorletBrowser* window,
                                     ProgressControls* progress, DomainTab* parent)
    : PlaceholderTab(
          slot, window, progress, parent,
          {"ConfigurationsTab", 859, 648, "ConfigurationTab",
           "Display 'Configuration' Vorlets for the currently selected Pod.",
           "Configurations Tab Under Construction", QRect(30, 20, 641, 41), QRect(30, 60, 641, 471),
           "Once implemented, Configuration Vorlets will enable the replacement of things like the "
           "Windows Registry.\nConfiguration will return to having lots of small configuration "
           "objects (like .INI files) that are close the items they configure but they can be "
           "managed as a single unit like a centralized database.\nBecause they are Vorlets, they "
           "can have tags attached so the user can quickly find groups of them (e.g. all "
           "Operating System or all Networking configurations) and manage them as a single "
           "unit."}) {}

// The heading ends at 10 + 41 = 51 and the text box starts at 60, which leaves a gap of 9 pixels;
// a taller heading needs the text box moved down too.
LinksTab::LinksTab(Domain** slot, VorletBrowser* window, ProgressControls* progress,
                   DomainTab* parent)
    : PlaceholderTab(slot, window, progress, parent,
                     {"LinksTab", 759, 554, "LinksTab",
                      "Display 'Link' Vorlets for the currently selected Pod.",
                      "Links Tab Under Construction", QRect(20, 10, 681, 41),
                      QRect(20, 60, 681, 441),
                      "Once implemented, Link Vorlets will allow applications to use a common "
                      "access point (e.g. Open the default web browser) and have the user be able "
                      "to update the actual code it points to.\n"}) {}

ReferencesTab::ReferencesTab(Domain** slot, VorletBrowser* window, ProgressControls* progress,
                             DomainTab* parent)
    : PlaceholderTab(slot, window, progress, parent,
                     {"ReferencesTab", 822, 608, "ReferencesTab",
                      "Display 'Reference' Vorlets for the currently selected Pod.",
                      "References Tab Under Construction", QRect(30, 20, 731, 41),
                      QRect(30, 60, 731, 501),
                      "Once implemented, Reference Vorlets will refer to things outside the pod. "
                      "It can refer to things like a web URL, a file on a server, a document in a "
                      "file cabinet, etc..\n"}) {}

LocksTab::LocksTab(Domain** slot, VorletBrowser* window, ProgressControls* progress,
                   DomainTab* parent)
    : PlaceholderTab(slot, window, progress, parent,
                     {"LocksTab", 858, 615, "LocksTab",
                      "Display 'Lock' Vorlets for the currently selected Pod.",
                      "Locks Tab Under Construction", QRect(20, 10, 771, 51),
                      QRect(20, 60, 771, 501),
                      "Once implemented, Locks Vorlets will enable access to locked information. "
                      "Every Vorlet can be secured with its own security key and these Locks "
                      "Vorlets hold the key(s).\n"}) {}
