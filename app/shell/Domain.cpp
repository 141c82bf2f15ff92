/*
 * Binds a pod, owned or borrowed, to its names and path and writes those names into the pod's
 * header.
 */
#include "app/shell/Domain.h"

#include "engine/objects/Pod.h"
#include "engine/storage/PodHeader.h"

namespace {

// Cuts before converting, so the result has at most 49 bytes.
std::string HeaderName(const QString& name) {
    return name.left(49).toLatin1().toStdString();
}

}  // namespace

Domain::Domain(QWidget* parent, const QString& domainName, const QString& podName,
               const QString& path, QAbstractItemModel* tagsModel, Pod* pod,
               std::unique_ptr<Pod> owned)
    : QWidget(parent),
      parentTab(parent),
      domainName(domainName),
      podName(podName),
      path(path),
      ownedPod(std::move(owned)),
      pod(ownedPod ? ownedPod.get() : pod),
      tagsModel(tagsModel) {
    hide();
    // The parameter pod hides the member, which points to the owned pod when there is one.
    if (this->pod && this->pod->Header()) {
        this->pod->Header()->SetDomainName(HeaderName(domainName));
        this->pod->Header()->SetPodName(HeaderName(podName));
    }
}

Domain::~Domain() = default;
