/*
 * Keeps a table's name, size class and columns in memory and stores them as a schema object in a
 * pod. Setters and column edits raise changed flags, and Save uses them to decide what its own
 * object still needs. The first pod saved to becomes the definition's own; saving to a different
 * one later writes a separate object there. Failed edits and saves leave their reason in
 * lastFailure through Fail.
 */
#include "engine/database/TableDefinition.h"

#include <algorithm>

#include "engine/objects/Pod.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/values/ColumnRules.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"

namespace Database {

namespace {
std::unique_ptr<Vorlet::SchemaVorlet> AsDefinition(std::unique_ptr<Vorlet::Vorlet> handle) {
    // Only tag schemas hold column records; a format schema's blocks hold other records.
    return Vorlet::DowncastHandle<Vorlet::TagSchemaVorlet>(std::move(handle));
}

std::unique_ptr<Vorlet::SchemaVorlet> OpenDefinition(Pod* pod, VorletID id) {
    // Id 0 stands for no object.
    if (!pod || id == 0) return nullptr;
    return AsDefinition(pod->GetVorlet(id, VorletTypes::Schema, SchemaSubtypes::DBTableColumns));
}

}  // namespace

TableDefinition::TableDefinition(const std::string& definitionName) : name(definitionName) {}

TableDefinition::TableDefinition(VorletID id, Pod* pod) : definitionPod(pod) {
    definitionObject = OpenDefinition(pod, id);
    // When nothing opens, only the pod has been set.
    if (!definitionObject) return;
    name = definitionObject->GetName();
    definitionObject->GetColumns(columns);
    sizeClass = definitionObject->GetSizeClass();
    // Must follow GetColumns, since it searches the loaded records.
    FindPrimaryKey();
}

TableDefinition::~TableDefinition() = default;

// Save lets go of an object it makes in a new pod and notes only the id, which answers here until
// the object is opened again.
VorletID TableDefinition::GetId() const { return definitionObject ? definitionObject->Id() : definitionId; }

void TableDefinition::SetName(const std::string& newName) {
    name = newName;
    // Set even if the name is the same as before, so a Save after this call always has something
    // to write.
    nameChanged = true;
}

void TableDefinition::SetSizeClass(TableSizeClass newClass) {
    // Compared before the assignment. Changing the class and then changing it back leaves the flag
    // set.
    if (newClass != sizeClass) sizeClassChanged = true;
    sizeClass = newClass;
}

bool TableDefinition::GetColumns(std::vector<ColumnRecord>* out) const {
    if (out) *out = columns;
    return true;
}

// Always answers false, so a caller can record the reason and return in one statement.
bool TableDefinition::Fail(Platform::Status why) {
    lastFailure = std::move(why);
    return false;
}

// Takes the first key in column order; 0 means that there is none.
void TableDefinition::FindPrimaryKey() {
    primaryKeyColumn = 0;
    for (const ColumnRecord& c : columns) {
        if (c.IsPrimaryKey()) {
            primaryKeyColumn = static_cast<int32_t>(c.number);
            return;
        }
    }
}

bool TableDefinition::AddColumn(const ColumnRecord& record, uint16_t position) {
    // The new list is built and checked aside, so a refused column leaves the definition as it
    // was.
    std::vector<ColumnRecord> candidate;
    candidate.reserve(columns.size() + 1);
    candidate = columns;
    // A position past the end appends: with 3 columns, position 10 becomes 3.
    const size_t at = std::min<size_t>(position, candidate.size());
    candidate.insert(candidate.begin() + static_cast<std::ptrdiff_t>(at), record);
    Platform::Status checked = CheckColumnRecords(candidate);
    if (!checked.IsOk()) return Fail(std::move(checked));
    columns.swap(candidate);
    if (record.IsPrimaryKey() && primaryKeyColumn == 0) primaryKeyColumn = static_cast<int32_t>(record.number);
    columnsChanged = true;
    lastFailure = Platform::Status();
    return true;
}

bool TableDefinition::RemoveAllColumns() {
    columns.clear();
    // The key went with its column; a stale number would keep the next key out.
    primaryKeyColumn = 0;
    columnsChanged = true;
    // The open object loses its columns now, not at the next Save. The outcome does not change the
    // answer, because columnsChanged makes Save clear and write them again.
    if (definitionObject && definitionObject->ColumnCount() != 0 && definitionObject->EnsureBlocksLoaded()) {
        definitionObject->ClearColumns();
    }
    return true;
}

// Answers null with the reason in lastFailure if any step fails. The caller still has to flush the
// object.
std::unique_ptr<Vorlet::SchemaVorlet> TableDefinition::CreateObject(Pod* pod,
                                                                     const std::vector<ColumnRecord>& records) {
    Vorlet::VorletSpec spec;
    spec.vorletClass = VorletClasses::Private;
    spec.type = VorletTypes::Schema;
    spec.subtype = SchemaSubtypes::DBTableColumns;
    spec.name = name;
    std::unique_ptr<Vorlet::SchemaVorlet> object = AsDefinition(pod->CreateVorlet(spec));
    if (!object) {
        Fail(Platform::Status::IOError("The definition \"" + name + "\" could not be created in the pod."));
        return nullptr;
    }
    object->SetSizeClass(static_cast<uint16_t>(sizeClass));
    if (!object->AddColumns(records)) {
        // An empty definition under this name would read as a good one.
        pod->RemoveVorlet(std::move(object));
        Fail(Platform::Status::IOError("The columns of the definition \"" + name + "\" could not be written."));
        return nullptr;
    }
    return object;
}

bool TableDefinition::Save(Pod* pod) {
    bool result;
    // True for the first save as well, when there is no own pod yet. A null pod means the
    // definition's own.
    if (pod && pod != definitionPod) {
        std::unique_ptr<Vorlet::SchemaVorlet> object = CreateObject(pod, columns);
        result = object != nullptr;
        if (object) {
            definitionId = object->Id();
            object->FlushBlocks(false, true);
            object.reset();
            // For a copy in another pod the flags stay set, because the definition's own object
            // still lacks the changes.
            if (!definitionPod) {
                // The object becomes this definition's own and holds what it holds.
                nameChanged = false;
                sizeClassChanged = false;
                columnsChanged = false;
            }
        }
    } else {
        result = SaveIntoOwnPod();
    }
    if (result) lastFailure = Platform::Status();
    // Set only now, because the test above needs to see that there was no own pod before this
    // save.
    if (result && !definitionPod) definitionPod = pod;
    return result;
}

bool TableDefinition::SaveIntoOwnPod() {
    if (!definitionObject && definitionPod && definitionId != 0) {
        // Saved into this pod before: update that object rather than making a second one.
        definitionObject = OpenDefinition(definitionPod, definitionId);
    }
    if (!definitionObject) {
        if (!definitionPod) return Fail(Platform::Status::InvalidArgument("The definition has no pod to be saved in."));
        // A new object is written with everything in memory, so no change is left pending.
        definitionObject = CreateObject(definitionPod, columns);
        if (!definitionObject) return false;
        definitionObject->FlushBlocks(false, true);
        nameChanged = false;
        sizeClassChanged = false;
        columnsChanged = false;
        return true;
    }
    // A rename or a new size class alone is a change to save as much as new columns are.
    const bool headerChanged = nameChanged || sizeClassChanged;
    // headerChanged was worked out before the flags are dropped here; otherwise a rename alone
    // would be refused as no change.
    definitionObject->SetSizeClass(static_cast<uint16_t>(sizeClass));
    sizeClassChanged = false;
    if (nameChanged) {
        definitionObject->SetName(name, false);
        nameChanged = false;
    }
    bool result = false;
    // With changed columns, the old ones are cleared before the new are added, and the first step
    // that fails skips the rest.
    if (!columnsChanged) {
        // Saving twice into the same pod with no edit between answers false the second time.
        result = headerChanged;
        if (!result) Fail(Platform::Status::InvalidArgument("Nothing in the definition changed."));
    } else if (!definitionObject->EnsureBlocksLoaded() || !definitionObject->ClearColumns() ||
               !definitionObject->AddColumns(columns)) {
        // columnsChanged stays set, so the next save writes them again.
        Fail(Platform::Status::IOError("The columns of the definition \"" + name + "\" could not be written."));
    } else {
        columnsChanged = false;
        result = true;
    }
    // Runs after a failure too, so a new name or size class is flushed even when the columns could
    // not be written.
    definitionObject->FlushBlocks(false, true);
    return result;
}

VorletID TableDefinition::CloneVorlet() {
    Pod* pod = definitionPod;
    // Opened for this call only and released on return; the definition does not keep it.
    std::unique_ptr<Vorlet::SchemaVorlet> source = definitionObject ? nullptr : OpenDefinition(pod, definitionId);
    Vorlet::SchemaVorlet* from = definitionObject ? definitionObject.get() : source.get();
    if (!pod || !from) return 0;
    // The copy is made from what is stored.
    from->FlushBlocks(false, true);
    // Columns added but not yet saved are missing from the copy.
    return pod->CloneVorlet(from, true, true, nullptr);
}

void TableDefinition::GetDescription(std::string* out, int maxLines) {
    if (!out) return;
    *out = "Type: " + TableSizeClassName(sizeClass) + "\n------------------\n";
    // Without an open object the heading is the whole text.
    if (definitionObject) definitionObject->GetDescription(*out, maxLines);
}

// Appends to the list without clearing it. The primary key is left out even when it is numeric.
void TableDefinition::GetNumericColumns(std::vector<std::pair<int32_t, std::string>>* out) const {
    if (!out) return;
    for (const ColumnRecord& c : columns) {
        if (!IsNumericType(static_cast<DataType>(c.dataType)) || static_cast<int32_t>(c.number) == primaryKeyColumn) continue;
        out->emplace_back(static_cast<int32_t>(c.number), c.Name());
    }
}

}  // namespace Database
