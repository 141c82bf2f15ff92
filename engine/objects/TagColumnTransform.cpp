// Transformations of a tag column: values are read once with their keys, changed in
// memory and written into new objects, so that the old objects stay whole until the new
// ones are complete and accepted.
#include <algorithm>
#include <cstring>
#include <string>

#include "engine/objects/ActivityScope.h"
#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodTable.h"
#include "engine/objects/TagColumn.h"
#include "engine/platform/System.h"
#include "engine/values/Transformation.h"
#include "engine/values/TransformationSpec.h"

using namespace Vorlet;
using Platform::Status;

namespace {

// Serves both to cut the work queue and to choose the number of threads in CountChanges, so the
// two stay in step when it is changed.
constexpr uint32_t kTransformChunk = 500;
constexpr uint16_t kActivityEvent = 128;
constexpr uint8_t kNewLinksBuckets = 10;
constexpr uint8_t kNewValuesBuckets = 25;
// Bits 40 to 47 of a column id, with bits 32 to 39 for the type below. Transform clears the first
// group for a new column and swaps the second for Convert.
constexpr uint64_t kConstraintBits = uint64_t{0xFF} << 40;
constexpr uint64_t kTypeBits = uint64_t{0xFF} << 32;

// A fixed text field read up to its NUL and never past the field.
template <size_t N>
std::string FieldText(const char (&field)[N]) {
    // strnlen gives N when the field holds no NUL, so a completely filled field is still read
    // whole.
    return std::string(field, strnlen(field, N));
}

// The view owns nothing: it is good only while the vector of unique_ptrs lives and keeps its
// elements. Null entries are carried over as null.
std::vector<Value*> Borrow(std::vector<std::unique_ptr<Value>>& values) {
    std::vector<Value*> view;
    view.reserve(values.size());
    for (std::unique_ptr<Value>& v : values) view.push_back(v.get());
    return view;
}

// Gives the number of values AddValues is expected to store. Null and keyless values are left out,
// so that Transform, which subtracts the result of AddValues from this, does not take them for
// refused ones.
uint32_t CountWithKeys(const std::vector<Value*>& values) {
    uint32_t n = 0;
    for (const Value* v : values) n += v && !v->Keys().empty() ? 1 : 0;
    return n;
}

bool IsSplit(Transformation code) {
    return code == Transformation::SplitAtSeparator || code == Transformation::SplitAtPosition;
}

}  // namespace

// ---- value-level work on worker threads

uint32_t TagColumn::CountChanges(std::vector<Value*>* values,
                                 const std::function<bool(Value&)>& change) {
    // The callback runs on several threads at once, so whatever it captures must bear shared use;
    // the values themselves are handed out by index range. The total is read after RunWorkers
    // returns and so relies on the workers being finished by then. The caller must not hold
    // columnMutex_, because the workers lock it.
    const uint32_t n = static_cast<uint32_t>(values->size());
    WorkQueue queue(n, kTransformChunk);
    uint32_t total = 0;
    RunWorkers(ThreadsForItems(n, kTransformChunk), [&](uint32_t) {
        uint32_t done = 0;
        uint32_t first, count;
        while (queue.TakeRange(&first, &count)) {
            for (uint32_t i = first; i < first + count; ++i) {
                Value* v = (*values)[i];
                if (v && change(*v)) ++done;
            }
        }
        // Taken once per worker with its own sum, not once per changed value, so the lock costs
        // little.
        std::lock_guard<std::mutex> guard(columnMutex_);
        total += done;
    });
    return total;
}

// Changes the values in place and returns for how many TransformValue answered true. Null or empty
// input counts as 0 changes and starts no workers.
uint32_t TagColumn::TransformValues(std::vector<Value*>* values, TransformationSpec* spec) {
    if (!values || values->empty() || !spec) return 0;
    ActivityScope activity(pod_, "TransformValues", kActivityEvent);
    return CountChanges(values, [spec](Value& v) { return TransformValue(v, *spec); });
}

uint32_t TagColumn::SubstituteValues(std::vector<Value*>* values,
                                     const std::vector<std::pair<Value*, Value*>>& pairs) {
    if (!values || values->empty() || pairs.empty()) return 0;
    ActivityScope activity(pod_, "TransformValues", kActivityEvent);
    // The workers share the operands: a pattern is compiled once, before they start.
    for (const auto& p : pairs)
        if (p.first && p.first->Op() == CompareOp::MatchRegex) p.first->PrecompilePattern();
    // The list is captured by reference, so the pairs and the values they point to must outlive
    // this call.
    return CountChanges(values, [&pairs](Value& v) { return v.ReplaceFromList(pairs); });
}

// ---- new objects

std::unique_ptr<TagColumn> TagColumn::MakeTransformColumn(Pod* pod, uint64_t id, bool copyTags,
                                                          uint32_t referenceLimit,
                                                          Status* failure) {
    // Builds a column on two fresh objects that share one id and differ in subtype. The caller
    // must have checked pod, links_ and values_, and failure must not be null, since it is written
    // without a test.
    auto links = DowncastHandle<LinksVorlet>(
        pod->CreateVorlet(ObjectSpec(id, TagSubtypes::DBColumnLinks, kNewLinksBuckets)));
    if (!links) {
        *failure = Status::IOError(name_ + ": the pod could not create a new links object");
        return nullptr;
    }
    auto values = DowncastHandle<ValuesVorlet>(
        pod->CreateVorlet(ObjectSpec(id, TagSubtypes::DBColumnValues, kNewValuesBuckets)));
    if (!values) {
        // Without this the links object would stay in the pod with no values object beside it.
        pod->RemoveVorlet(std::move(links));
        *failure = Status::IOError(name_ + ": the pod could not create a new values object");
        return nullptr;
    }
    if (copyTags) {
        ::Vorlet::Vorlet::CopyTagsTo(links_, links.get());
        ::Vorlet::Vorlet::CopyTagsTo(values_, values.get());
    }
    // Set outside the copyTags branch, so that the further columns of a split, which get no copied
    // tags, have the setting too.
    links->SetMultiValued(links_->MultiValued());
    values->SetReferenceLimit(referenceLimit);
    auto column = std::make_unique<TagColumn>(std::move(links), std::move(values));
    // What the transformation does not change stays as this column has it.
    if (column->name_.empty()) column->name_ = name_;
    column->multipleValuesAllowed_ = multipleValuesAllowed_.load();
    if (numberFormat_) column->SetNumberFormat(*numberFormat_);
    column->dateTimeFormat_ = dateTimeFormat_;
    return column;
}

void TagColumn::DiscardObjects() {
    // Everything is moved into locals and the raw pointers are cleared before the pod removes
    // anything, so the column never points at a removed object. A second call finds nothing to
    // remove, and objects the column does not own are merely let go.
    Pod* pod = pod_;
    std::unique_ptr<LinksVorlet> links = std::move(ownedLinks_);
    std::unique_ptr<ValuesVorlet> values = std::move(ownedValues_);
    links_ = nullptr;
    values_ = nullptr;
    if (!pod) return;
    if (links) pod->RemoveVorlet(std::move(links));
    if (values) pod->RemoveVorlet(std::move(values));
}

bool TagColumn::TakeObjects(TagColumn* source, Status* failure) {
    // The ids are noted first because the old objects are released from memory before they are
    // deleted by id. Until the table has accepted both new ids this column keeps its own objects,
    // and on failure source still owns the new ones, which the caller must discard.
    const VorletID oldLinks = links_->Id(), oldValues = values_->Id();
    const VorletID newLinks = source->links_->Id(), newValues = source->values_->Id();
    // The new objects are on disk before anything points at them.
    source->FlushObjects(false);
    DBTableVorlet* table = table_ ? table_->TableObject() : nullptr;
    if (table) {
        if (!table->ReplaceMember(oldLinks, newLinks)) {
            *failure = Status::IOError(name_ + ": the table could not list the new links object");
            return false;
        }
        if (!table->ReplaceMember(oldValues, newValues)) {
            // The first swap is turned back, as the table would otherwise list the new links
            // beside the old values.
            table->ReplaceMember(newLinks, oldLinks);
            *failure = Status::IOError(name_ + ": the table could not list the new values object");
            return false;
        }
        // The member list is flushed before the old objects are deleted further down. The order is
        // new objects, then the list, then deletion.
        table->FlushBlocks(false, false);
    }
    // Kept because pod_ is about to follow the new objects, which may lie in another pod, while
    // the deletions must go to the old one.
    Pod* oldPod = pod_;
    ownedLinks_.reset();
    ownedValues_.reset();
    ownedLinks_ = std::move(source->ownedLinks_);
    ownedValues_ = std::move(source->ownedValues_);
    links_ = ownedLinks_.get();
    values_ = ownedValues_.get();
    // Ownership has moved, so source must not reach these objects any more; a later DiscardObjects
    // on it would remove nothing.
    source->links_ = nullptr;
    source->values_ = nullptr;
    pod_ = dynamic_cast<Pod*>(values_->Pod());
    if (oldPod) {
        // A failed deletion is logged and does not fail the call, since this column already works
        // on the new objects.
        if (!oldPod->DeleteVorlet(oldLinks, false) || !oldPod->DeleteVorlet(oldValues, false))
            Platform::DebugOutput(name_ +
                                  ": an old object of a transformed column stayed in its pod");
    }
    // These members mirror the objects and must be read again: after Convert the id carries
    // another type. The sort cache goes as well, as it belongs to the old values.
    id_ = values_->TagId();
    multiValued_ = links_->MultiValued();
    ClearSortCache();
    return true;
}

// ---- the transformation

std::vector<std::unique_ptr<TagColumn>> TagColumn::Transform(Pod* pod, std::vector<uint64_t>* rows,
                                                             TransformationSpec* spec, int* changed,
                                                             std::vector<TagColumn*>* otherColumns,
                                                             Status* failure) {
    // Combine, the splits and intoNewColumn return new columns and leave this one alone. Any other
    // transformation works in place and returns an empty vector even on success, so a caller must
    // tell failure by the status and not by an empty result.
    std::vector<std::unique_ptr<TagColumn>> result;
    Status local;
    Status& fail = failure ? *failure : local;
    fail = Status();
    int changedLocal = 0;
    // The caller's counter is added to, not reset. If it comes in as 7 and a transformation of 3
    // values is then refused, it goes back to 7 through changedBefore.
    int& count = changed ? *changed : changedLocal;
    const int changedBefore = count;
    auto refuse = [&](const std::string& why) {
        fail = Status::InvalidArgument(name_ + ": " + why);
        return std::vector<std::unique_ptr<TagColumn>>();
    };

    if (!pod || !links_ || !values_ || !spec) return refuse("no pod, objects or transformation");
    const auto code = static_cast<Transformation>(spec->code);
    const bool combine = code == Transformation::Combine;
    const bool split = IsSplit(code);
    const bool intoNew = spec->intoNewColumn != 0;
    // Each check runs before any object is made.
    if (combine) {
        if (!otherColumns) return refuse("Combine without the columns to combine");
        // Separator i joins other column i: one per other column, one column per count.
        if (spec->count == 0 || size_t{spec->count} - 1 != otherColumns->size() ||
            size_t{spec->count} - 1 > TransformationSpec::kParameterCount)
            return refuse("the Combine count does not match the columns and separators given");
        for (TagColumn* other : *otherColumns)
            if (!other) return refuse("Combine with a missing column");
    }
    if (split && spec->splitCount == 0) return refuse("a split into 0 parts");
    if (code == Transformation::Convert && spec->targetType == 0)
        return refuse("Convert without a target type");
    // In place, TakeObjects replaces the owned objects and deletes the old ones, which a column
    // that merely borrows its objects may not do.
    if (!combine && !split && !intoNew && !OwnsObjects())
        return refuse("an in-place transformation needs a column that owns its objects");

    ActivityScope activity(pod_, "Transform", kActivityEvent);
    // Owns the values; picked and unpicked below are plain pointers into it and into outsideRows,
    // so both must live until the new objects are filled.
    std::vector<std::unique_ptr<Value>> all;
    GetValues(&all, true, nullptr, nullptr);

    // Picking. A picked value keeps only its keys inside rows; the keys outside go to an
    // unchanged copy, so rows outside the selection keep their old content.
    std::unique_ptr<Value> condition;
    if (spec->filterOn) {
        condition = std::make_unique<Value>(
            Value::FromText(FieldText(spec->filterText), values_->ValueType(),
                            static_cast<CompareOp>(spec->filterOperator)));
        condition->SetNegate(spec->filterNegate != 0);
    }
    // An empty row list means no limit, not an empty selection.
    const bool limited = rows && !rows->empty();
    std::vector<Value*> picked, unpicked;
    std::vector<std::unique_ptr<Value>> outsideRows;
    for (std::unique_ptr<Value>& v : all) {
        std::vector<uint64_t> inside, outside;
        if (limited) {
            // The binary search needs rows in ascending order; the caller has to sort them.
            for (uint64_t k : v->Keys())
                (std::binary_search(rows->begin(), rows->end(), k) ? inside : outside).push_back(k);
            // Compare returns 0 for a value that meets the condition. Under a row limit a value is
            // picked if it meets the condition and has at least one key in rows.
            if (inside.empty() || (condition && condition->Compare(*v) != 0)) {
                unpicked.push_back(v.get());
                continue;
            }
        } else if (condition && condition->Compare(*v) != 0) {
            unpicked.push_back(v.get());
            continue;
        }
        // With keys 3, 5, 9 and rows 5, 9, 12, the copy takes key 3 with a reference count of 1,
        // and the picked value keeps 5 and 9 with a count of 2.
        if (!outside.empty()) {
            auto rest = std::make_unique<Value>(*v);
            rest->SetRefCount(static_cast<uint32_t>(outside.size()));
            rest->MutableKeys() = std::move(outside);
            unpicked.push_back(rest.get());
            outsideRows.push_back(std::move(rest));
            v->SetRefCount(static_cast<uint32_t>(inside.size()));
            v->MutableKeys() = std::move(inside);
        }
        picked.push_back(v.get());
    }
    // Leaves with an OK status before any object is made, even when a new column was asked for.
    if (picked.empty()) return result;

    uint64_t newId = id_;
    if (intoNew) newId &= ~kConstraintBits;
    // Id 0x010500000007 with target type 2 becomes 0x010200000007 in place, and 0x000200000007 for
    // a new column.
    if (code == Transformation::Convert)
        newId = (newId & ~kTypeBits) | (uint64_t{spec->targetType} << 32);
    std::unique_ptr<TagColumn> newColumn = MakeTransformColumn(
        pod, newId, true, intoNew ? kNoReferenceLimit : values_->ReferenceLimit(), &fail);
    if (!newColumn) return result;

    auto finish = [&](std::vector<std::unique_ptr<TagColumn>>& columns) {
        for (std::unique_ptr<TagColumn>& c : columns) {
            c->SetTable(table_);
            c->FlushObjects(false);
        }
        // The move is needed: columns is a reference, and a vector of unique_ptrs cannot be
        // copied.
        return std::move(columns);
    };
    auto discardAll = [&](std::vector<std::unique_ptr<TagColumn>>& columns) {
        for (std::unique_ptr<TagColumn>& c : columns)
            if (c) c->DiscardObjects();
        columns.clear();
        count = changedBefore;
    };

    if (combine) {
        result.push_back(std::move(newColumn));
        std::vector<Value> separators;
        // A count of 3 stands for this column and two others, which gives separators 0 and 1.
        for (size_t i = 0; i + 1 < spec->count; ++i)
            separators.push_back(Value::FromRaw(spec->Parameter(i).c_str(), DataType::STRING));
        std::vector<uint64_t> walk;
        if (limited) {
            walk = *rows;
        } else {
            for (Value* v : picked) walk.insert(walk.end(), v->Keys().begin(), v->Keys().end());
            // In a multi-valued column a row can stand under several values. Keys 4, 7 and 2, 7
            // become 2, 4, 7, so the row is combined once.
            std::sort(walk.begin(), walk.end());
            walk.erase(std::unique(walk.begin(), walk.end()), walk.end());
        }
        for (uint64_t r : walk) {
            std::unique_ptr<Value> v = GetValue(r);
            if (!v) continue;
            v->SetRefCount(1);
            for (size_t i = 0; i < otherColumns->size(); ++i) {
                std::unique_ptr<Value> g = (*otherColumns)[i]->GetValue(r);
                // A column without a value for the row drops its separator too: "A", nothing and
                // "C" with separators "-" and "/" give "A/C".
                if (!g) continue;
                v->Add(separators[i]);
                v->Add(*g);
            }
            v->SetLocator(0);
            v->MutableKeys() = {r};
            result.front()->AddValue(v.get(), false, false);
            ++count;
        }
        return finish(result);
    }

    if (split) {
        result.push_back(std::move(newColumn));
        // Part 0 goes to the column made above with the copied tags; a split count of 3 adds two
        // more here.
        for (uint8_t i = 1; i < spec->splitCount; ++i) {
            std::unique_ptr<TagColumn> more =
                MakeTransformColumn(pod, newId & ~kConstraintBits, false, kNoReferenceLimit, &fail);
            if (!more) {
                discardAll(result);
                return result;
            }
            result.push_back(std::move(more));
        }
        std::vector<std::vector<std::unique_ptr<Value>>> parts(result.size());
        const std::string separator = spec->Parameter(0);
        for (Value* v : picked) {
            std::vector<std::unique_ptr<Value>> pieces;
            const bool done = code == Transformation::SplitAtSeparator
                                  ? v->SplitAtSeparator(separator, pieces, spec->splitCount)
                                  : v->SplitAtPosition(spec->position, pieces);
            // A value that cannot be split enters none of the new columns; this column still holds
            // it.
            if (!done) continue;
            // Surplus pieces are dropped, and if there are fewer pieces than columns, the later
            // columns get nothing for these rows.
            for (size_t i = 0; i < pieces.size() && i < result.size(); ++i) {
                pieces[i]->SetLocator(0);
                pieces[i]->MutableKeys() = v->Keys();
                parts[i].push_back(std::move(pieces[i]));
            }
            ++count;
        }
        for (size_t i = 0; i < result.size(); ++i) {
            std::vector<Value*> view = Borrow(parts[i]);
            result[i]->AddValues(&view, false, true);
        }
        return finish(result);
    }

    switch (code) {
        case Transformation::ReplaceList: {
            // Owns the operands, while pairs merely points to them, so it must stay alive through
            // SubstituteValues.
            std::vector<Pod::SubstitutionPair> owned;
            pod->GetSubstitutionPairs(spec->substitutionTable, owned);
            std::vector<std::pair<Value*, Value*>> pairs;
            for (Pod::SubstitutionPair& p : owned)
                pairs.emplace_back(p.first.get(), p.second.get());
            if (!pairs.empty()) count += static_cast<int>(SubstituteValues(&picked, pairs));
            break;
        }
        case Transformation::ReplaceConstant: {
            const Value constant = Value::FromText(spec->Parameter(1), values_->ValueType());
            for (Value* v : picked) {
                v->Assign(constant);
                // Counts a picked value even if it already equalled the constant.
                ++count;
            }
            break;
        }
        case Transformation::Convert: {
            // A text that does not read as the target type is not converted (it would become
            // 0 or the like): it stays a text that the new values object refuses.
            const DataType target = static_cast<DataType>(spec->targetType);
            std::vector<Value*> convertible;
            convertible.reserve(picked.size());
            // Only the list to convert is narrowed; picked stays whole and is written below. A
            // text left out here can therefore make an in-place conversion fail as a whole.
            for (Value* v : picked) {
                Value probe = Value::FromInt64(0, target);
                if (v->Type() == DataType::STRING && target != DataType::STRING &&
                    !probe.SetFromText(v->Text()))
                    continue;
                convertible.push_back(v);
            }
            count += static_cast<int>(TransformValues(&convertible, spec));
            break;
        }
        default:
            count += static_cast<int>(TransformValues(&picked, spec));
            break;
    }

    if (count == changedBefore && !intoNew) {
        // Nothing changed: the old objects stay and nothing new is left behind.
        newColumn->DiscardObjects();
        return result;
    }

    // Counts keyed values that found no place in the new objects. It decides the outcome for a
    // transformation in place, not for a new column.
    uint32_t refused = 0;
    {
        ActivityScope replace(pod_, "Transform (replace)", kActivityEvent);
        // Locators name places in the old values object.
        for (const std::unique_ptr<Value>& v : all) v->SetLocator(0);
        for (const std::unique_ptr<Value>& v : outsideRows) v->SetLocator(0);
        // With 0 the unpicked values are kept, with 2 their rows get the fallback text, and with
        // any other number those rows have no value in the new objects.
        if (spec->otherRows == 0) {
            // A column of unique values takes a text in one letter case only; the unpicked go
            // first, so a changed value never displaces rows that were not to change.
            refused = CountWithKeys(unpicked) - newColumn->AddValues(&unpicked, false, true);
            refused += CountWithKeys(picked) - newColumn->AddValues(&picked, false, true);
        } else {
            refused = CountWithKeys(picked) - newColumn->AddValues(&picked, false, true);
            if (spec->otherRows == 2) {
                const std::string fallbackText = FieldText(spec->fallbackText);
                for (Value* v : unpicked) {
                    if (v->Keys().empty()) continue;
                    Value fallback = Value::FromText(fallbackText, values_->ValueType());
                    fallback.MutableKeys() = v->Keys();
                    fallback.SetRefCount(static_cast<uint32_t>(v->Keys().size()));
                    if (newColumn->AddValue(&fallback, false, false))
                        ++count;
                    else
                        ++refused;
                }
            }
        }
    }

    if (intoNew) {
        result.push_back(std::move(newColumn));
        return finish(result);
    }
    // In place every value must have a home in the new objects before the old ones go.
    if (refused != 0) {
        newColumn->DiscardObjects();
        count = changedBefore;
        fail = Status::InvalidArgument(
            name_ + ": " + std::to_string(refused) +
            " values do not fit the transformed column; the column is unchanged");
        return result;
    }
    if (!TakeObjects(newColumn.get(), &fail)) {
        // TakeObjects takes ownership after its last failing step, so here newColumn still owns
        // the new objects and can remove them.
        newColumn->DiscardObjects();
        count = changedBefore;
    }
    return result;
}
