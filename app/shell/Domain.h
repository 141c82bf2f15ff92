#pragma once
// The user-interface handle of one open pod, stored in the pod's list item, and the
// one-call interface through which a domain tab tells its sub-tabs which one is current.

#include <QString>
#include <QStringList>
#include <QWidget>
#include <memory>

class Pod;
class QAbstractItemModel;

class DomainEventListener {
public:
    virtual ~DomainEventListener() = default;
    // index: the sub-tab that is now current, in the domain tab's sub-tab widget.
    virtual void OnTabActivated(int index) = 0;
};

class Domain : public QWidget {
    Q_OBJECT
public:
    // ownedPod, when given, is the pod this handle opened; it lives as long as the handle.
    // Otherwise pod is borrowed from the handle that owns it. Writes both names into the
    // pod's header (each cut to 49 Latin-1 characters).
    Domain(QWidget* parent, const QString& domainName, const QString& podName, const QString& path,
           QAbstractItemModel* tagsModel, Pod* pod, std::unique_ptr<Pod> ownedPod = nullptr);
    ~Domain() override;

    Pod* GetPod() const { return pod; }
    bool OwnsPod() const { return ownedPod != nullptr; }
    QWidget* ParentTab() const { return parentTab; }
    const QString& DomainName() const { return domainName; }
    const QString& PodName() const { return podName; }
    const QString& Path() const { return path; }
    QAbstractItemModel* TagsModel() const { return tagsModel; }

    void AddActivity(const QString& text) { activities.append(text); }
    const QStringList& Activities() const { return activities; }

private:
    QWidget* parentTab;
    QString domainName;
    QString podName;
    QString path;
    std::unique_ptr<Pod> ownedPod;
    Pod* pod;
    QAbstractItemModel* tagsModel;
    QStringList activities;
};

Q_DECLARE_METATYPE(Domain*)
