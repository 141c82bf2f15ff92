// The pod's open tables: one instance per table object, shared by every caller.
#include <algorithm>
#include <memory>
#include <mutex>
#include <string>
#include <utility>
#include <vector>

#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/ObjectTags.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodTable.h"
#include "engine/objects/TagManager.h"
#include "engine/values/ColumnRules.h"
#include "engine/values/Value.h"
#include "engine/values/VorletKinds.h"

namespace {

// A table set holding exactly two columns: schema, key list, and per column a values and
// a links object.
constexpr uint32_t kTwoColumnMembers = 6;

std::mutex& FactoryMutex() {
    static std::mutex m;
    return m;
}

std::shared_ptr<const Vorlet::PodTableFactory>& FactorySlot() {
    static std::shared_ptr<const Vorlet::PodTableFactory> factory;
    return factory;
}

std::shared_ptr<const Vorlet::PodTableFactory> CurrentFactory() {
    std::lock_guard<std::mutex> guard(FactoryMutex());
    return FactorySlot();
}

}  // namespace

void Pod::RegisterTableFactory(Vorlet::PodTableFactory factory) {
    auto made = std::make_shared<const Vorlet::PodTableFactory>(std::move(factory));
    std::lock_guard<std::mutex> guard(FactoryMutex());
    FactorySlot() = std::move(made);
}

std::shared_ptr<Vorlet::PodTable> Pod::GetDBTable(VorletID tableId, bool cache, Platform::Status* why) {
    if (tableId == 0) return nullptr;
    {
        std::unique_lock<std::mutex> lock(tablesMutex);
        for (;;) {
            for (auto& t : openTables) {
                if (t.first == tableId) return t.second;
            }
            // A copy a caller still holds is the live table: a second instance over the
            // same objects would lose the first one's updates. One whose last holder let
            // go may still be writing: it is waited for, as is a table being opened now.
            bool busy = std::find(openingTables.begin(), openingTables.end(), tableId) != openingTables.end();
            for (auto it = looseTables.begin(); it != looseTables.end(); ++it) {
                if (it->first != tableId) continue;
                std::shared_ptr<Vorlet::PodTable> live = it->second.lock();
                if (!live) {
                    busy = true;
                    continue;
                }
                if (cache) {
                    live->released_ = nullptr;
                    openTables.emplace_back(tableId, live);
                    looseTables.erase(it);
                }
                return live;
            }
            if (!busy) break;
            tablesChanged.wait(lock);
        }
        openingTables.push_back(tableId);
    }
    // Opened outside the lock; the ID stays claimed until the result is listed.
    std::shared_ptr<Vorlet::PodTable> table;
    VorletRecord record;
    const uint64_t mark = ObjectReadMark(tableId);
    if (GetVorletRecord(tableId, record) && record.type == VorletTypes::Set &&
        record.subtype == SetSubtypes::DBTable) {
        std::shared_ptr<const Vorlet::PodTableFactory> factory = CurrentFactory();
        if (factory && factory->open) table = factory->open(tableId, this, why);
    } else if (why) {
        *why = ObjectReadFailureSince(tableId, mark);
    }
    if (table && !cache) {
        // Runs on whichever thread drops the last reference, never under tablesMutex
        // (the pod drops no table reference while it holds the lock).
        table->released_ = [this, tableId] {
            {
                std::lock_guard<std::mutex> guard(tablesMutex);
                auto it = std::find_if(looseTables.begin(), looseTables.end(), [tableId](const auto& t) {
                    return t.first == tableId && t.second.expired();
                });
                if (it != looseTables.end()) looseTables.erase(it);
            }
            tablesChanged.notify_all();
        };
    }
    {
        std::lock_guard<std::mutex> guard(tablesMutex);
        openingTables.erase(std::find(openingTables.begin(), openingTables.end(), tableId));
        if (table && cache) openTables.emplace_back(tableId, table);
        else if (table) looseTables.emplace_back(tableId, table);
    }
    tablesChanged.notify_all();
    return table;
}

std::shared_ptr<Vorlet::PodTable> Pod::CreateDBTable(const std::string& name, const std::vector<ColumnRecord>& columns,
                                                     int sizeClass, const std::vector<ValueList*>* tags) {
    // A column list the table would refuse is refused before any object exists.
    if (!CheckColumnRecords(columns).IsOk()) return nullptr;
    // At most one idle table makes room. It is destroyed outside the lock, with its ID
    // claimed so that nobody opens it again before its last writes are done.
    std::shared_ptr<Vorlet::PodTable> evicted;
    VorletID evictedId = 0;
    {
        std::lock_guard<std::mutex> guard(tablesMutex);
        for (auto it = openTables.begin(); it != openTables.end(); ++it) {
            if (!it->second || it->second.use_count() == 1) {
                evicted = std::move(it->second);
                evictedId = it->first;
                openTables.erase(it);
                if (evicted) openingTables.push_back(evictedId);
                break;
            }
        }
    }
    if (evicted) {
        evicted.reset();
        {
            std::lock_guard<std::mutex> guard(tablesMutex);
            openingTables.erase(std::find(openingTables.begin(), openingTables.end(), evictedId));
        }
        tablesChanged.notify_all();
    }

    std::shared_ptr<const Vorlet::PodTableFactory> factory = CurrentFactory();
    if (!factory || !factory->create) return nullptr;
    std::shared_ptr<Vorlet::PodTable> table = factory->create(name, sizeClass, this, tags);
    if (!table) return nullptr;
    Vorlet::DBTableVorlet* object = table->TableObject();
    // Never stored: there is no table to hand out or list.
    if (!object) return nullptr;
    if (object->Pod() != this && !object->SetPod(this, true)) return nullptr;
    if (!table->CreateTable(columns, name, sizeClass)) return nullptr;
    table->Flush(false);
    return AddOpenTable(object->Id(), table);
}

void Pod::GetCachedTables(std::vector<VorletRecord>& out) {
    std::vector<std::shared_ptr<Vorlet::PodTable>> tables;
    {
        std::lock_guard<std::mutex> guard(tablesMutex);
        for (auto& t : openTables) tables.push_back(t.second);
    }
    // Entries are read with the list released: no pod lock is held while calling objects.
    for (auto& t : tables) {
        Vorlet::DBTableVorlet* object = t ? t->TableObject() : nullptr;
        out.push_back(object ? VorletRecord::FromEntry(object->Entry()) : VorletRecord());
    }
}

bool Pod::IsTableCached(VorletID id) {
    std::lock_guard<std::mutex> guard(tablesMutex);
    return std::any_of(openTables.begin(), openTables.end(), [id](const auto& t) { return t.first == id; });
}

void Pod::ListSubstitutionTables(std::vector<std::pair<VorletID, std::string>>& out) {
    std::vector<VorletRecord> records;
    for (VorletClass c : {VorletClasses::Public, VorletClasses::Private, VorletClasses::SemiPrivate})
        ListVorlets(c, VorletTypes::Set, SetSubtypes::DBTable, records);
    // Without a public name tag no table has a name to offer.
    if (!tagManager || tagManager->GetDefinition(Vorlet::kNameTagNumber) == 0) return;
    for (const VorletRecord& r : records) {
        if (static_cast<uint32_t>(r.info) != kTwoColumnMembers) continue;
        std::string name = tagManager->NameOf(r.id);
        if (!name.empty()) out.emplace_back(r.id, std::move(name));
    }
}

void Pod::GetSubstitutionPairs(VorletID tableId, std::vector<SubstitutionPair>& out) {
    if (tableId == 0) return;
    std::shared_ptr<Vorlet::PodTable> table = GetDBTable(tableId, false);
    if (!table || table->ColumnCount() != 2) return;
    if (!table->LoadColumns({})) return;
    std::vector<uint32_t> order = table->ColumnOrder();
    if (order.size() < 2) return;
    std::vector<uint64_t> keys;
    table->GetRowKeys(keys);
    for (uint64_t key : keys) {
        std::unique_ptr<Value> first = table->GetRowValue(order[0], key);
        std::unique_ptr<Value> second = table->GetRowValue(order[1], key);
        if (first && second) out.emplace_back(std::move(first), std::move(second));
    }
}
