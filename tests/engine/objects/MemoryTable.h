/*
 * Implements the pod's table interface over stored objects, while process-wide counters record how
 * instances come and go. Register puts the class into the pod's factory, so it has to run before a
 * test opens or creates tables through a pod. A new table goes through the creating constructor,
 * then CreateTable for its schema and columns, then LoadColumns, which pairs stored links and
 * values into usable columns; AddRow and GetRowValue work only on columns loaded that way. Flush,
 * LoadColumns, AddRow and GetRowValue share one mutex around the column map. The counters are not
 * reset here, so tests have to set them or compare differences.
 */
#pragma once
// A small table over a "DB Table" set for the open-table tests: the set, its key list and
// its columns, loaded whole. It counts its opening constructors so tests can tell how many
// instances a pod made, and can be told to make tables without a table object.

#include <atomic>
#include <chrono>
#include <map>
#include <memory>
#include <mutex>
#include <string>
#include <thread>
#include <vector>

#include "engine/objects/DBTableVorlets.h"
#include "engine/objects/Pod.h"
#include "engine/objects/PodTable.h"
#include "engine/objects/SchemaVorlets.h"
#include "engine/objects/TagColumn.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/Value.h"

class MemoryTable : public Vorlet::PodTable {
public:
    // The static inside the function lets the header define the counter without a source file, and
    // one instance is shared by whatever includes it. Only the constructor that takes an id raises
    // it.
    static std::atomic<int>& Opened() {
        static std::atomic<int> n{0};
        return n;
    }
    // Instances alive now, the most ever alive at once, and how many destructions have begun
    // (a count, not a flag, so a waiter that wakes late still sees that one began).
    static std::atomic<int>& Live() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<int>& MostLive() {
        static std::atomic<int> n{0};
        return n;
    }
    static std::atomic<int>& ClosingsBegun() {
        static std::atomic<int> n{0};
        return n;
    }
    // The creating constructor stores no table object while set.
    static std::atomic<bool>& WithoutObject() {
        static std::atomic<bool> on{false};
        return on;
    }
    // Makes the pod's factory this class.
    static void Register() {
        Vorlet::PodTableFactory factory;
        factory.open = [](VorletID id, Pod* pod, Platform::Status*) -> std::shared_ptr<Vorlet::PodTable> {
            auto table = std::make_shared<MemoryTable>(id, pod);
            // A constructor cannot return a failure, so a table whose object was not found is
            // dropped here and the caller gets null. The attempt still counts in Opened.
            if (!table->TableObject()) return nullptr;
            return table;
        };
        factory.create = [](const std::string& name, int sizeClass, Pod* pod, const std::vector<ValueList*>*) {
            // No check follows here, so a table made while WithoutObject is set reaches the caller
            // with a null TableObject.
            return std::make_shared<MemoryTable>(name, sizeClass, pod);
        };
        Pod::RegisterTableFactory(std::move(factory));
    }

    MemoryTable(VorletID id, Pod* pod) : pod_(pod) {
        ++Opened();
        // Counted before the early return below, because the destructor lowers Live even for a
        // table that found no object.
        CountIn();
        // Long enough for callers that miss together to meet here.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        object_ = As<Vorlet::DBTableVorlet>(pod->GetVorlet(id, VorletTypes::Set, SetSubtypes::DBTable));
        if (!object_) return;
        std::vector<VorletID> lists;
        object_->GetMembers(lists, VorletTypes::Set, SetSubtypes::KeyList);
        // The first key list among the set's members is used. Without one keys_ stays null:
        // GetRowKeys adds nothing and AddRow returns false.
        if (!lists.empty()) keys_ = As<Vorlet::KeyListVorlet>(pod->GetVorlet(lists.front(), 0, 0));
    }

    MemoryTable(const std::string& name, int, Pod* pod) : pod_(pod) {
        CountIn();
        // Leaves object_ and keys_ null. Such a table reports no columns, and CreateTable,
        // LoadColumns and AddRow return false.
        if (WithoutObject()) return;
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Set;
        spec.subtype = SetSubtypes::DBTable;
        spec.name = name;
        object_ = As<Vorlet::DBTableVorlet>(pod->CreateVorlet(spec));
        if (!object_) return;
        // The spec is reused, so the key list gets the same class and type as the table set, and
        // only subtype and name differ.
        spec.subtype = SetSubtypes::KeyList;
        spec.name = "Keys for DBTable: " + name;
        keys_ = As<Vorlet::KeyListVorlet>(pod->CreateVorlet(spec));
        // Membership is how the opening constructor finds the key list again; its name plays no
        // part in that.
        if (keys_) object_->AddMember(keys_->Id());
    }

    ~MemoryTable() override {
        ++ClosingsBegun();
        // A slow last write, so that a caller opening the table meanwhile would overlap it.
        std::this_thread::sleep_for(std::chrono::milliseconds(20));
        // Flushing comes first because it needs the columns, the key list and the table object
        // that the next lines release.
        Flush(false);
        columns_.clear();
        keys_.reset();
        object_.reset();
        // Lowered last, after the stored objects are closed. An instance made during the teardown
        // therefore raises Live to 2, and MostLive keeps the evidence of the overlap.
        --Live();
    }

    uint32_t Flush(bool keepPartial) override {
        std::lock_guard<std::mutex> guard(mutex_);
        // Sums what the columns, the key list and the table object return from their own flushes,
        // skipping whichever is absent.
        uint32_t n = 0;
        for (auto& c : columns_) n += c.second->FlushObjects(keepPartial);
        if (keys_) n += keys_->FlushBlocks(keepPartial, false);
        if (object_) n += object_->FlushBlocks(keepPartial, false);
        return n;
    }
    Vorlet::DBTableVorlet* TableObject() const override { return object_.get(); }
    uint16_t ColumnCount() const override {
        return object_ ? static_cast<uint16_t>(object_->Columns().size()) : 0;
    }
    std::vector<uint32_t> ColumnOrder() const override {
        std::vector<uint32_t> out;
        if (object_) {
            for (const ColumnRecord& c : object_->Columns()) out.push_back(c.number);
        }
        return out;
    }
    bool CreateTable(const std::vector<ColumnRecord>& columns, const std::string&, int) override {
        if (!object_) return false;
        std::vector<VorletID> schemas;
        object_->GetMembers(schemas, VorletTypes::Schema, SchemaSubtypes::DBColumnDefinitions);
        // A set that already has a column schema is refused, so the columns of a table can be
        // defined only once.
        if (!schemas.empty()) return false;
        Vorlet::VorletSpec spec;
        spec.vorletClass = VorletClasses::Private;
        spec.type = VorletTypes::Schema;
        spec.subtype = SchemaSubtypes::DBColumnDefinitions;
        auto schema = As<Vorlet::TagSchemaVorlet>(pod_->CreateVorlet(spec));
        // The checks run left to right, so the schema joins the table set only after it has
        // accepted the columns.
        if (!schema || !schema->AddColumns(columns) || !object_->AddMember(schema->Id())) return false;
        // The record is copied, so the caller's list stays as passed whatever CreateColumn does
        // with the copy.
        for (ColumnRecord c : columns) {
            if (!object_->CreateColumn(&c, nullptr, nullptr)) return false;
        }
        return true;
    }
    bool LoadColumns(const std::vector<uint32_t>& numbers) override {
        if (!object_) return false;
        // An empty list asks for all columns of the table object, in their stored order.
        std::vector<uint32_t> wanted = numbers.empty() ? ColumnOrder() : numbers;
        std::vector<VorletRecord> members;
        object_->GetRecords(members, VorletTypes::Tag, 0);
        std::lock_guard<std::mutex> guard(mutex_);
        for (uint32_t number : wanted) {
            // Columns loaded earlier are kept, so a repeated call adds only the missing ones.
            if (columns_.count(number)) continue;
            std::unique_ptr<Vorlet::LinksVorlet> links;
            std::unique_ptr<Vorlet::ValuesVorlet> values;
            for (const VorletRecord& r : members) {
                // The upper 32 bits of info hold the column number: 0x700000002 belongs to column
                // 7, and the low half is ignored.
                if (static_cast<uint32_t>(r.info >> 32) != number) continue;
                if (r.subtype == TagSubtypes::DBColumnLinks) links = As<Vorlet::LinksVorlet>(pod_->GetVorlet(r.id, 0, 0));
                if (r.subtype == TagSubtypes::DBColumnValues)
                    values = As<Vorlet::ValuesVorlet>(pod_->GetVorlet(r.id, 0, 0));
            }
            // A column needs both its links and its values; if either is missing, loading stops
            // here.
            if (!links || !values) return false;
            auto column = std::make_unique<TagColumn>(std::move(links), std::move(values));
            // The column is given a plain pointer to this table, which stays valid because the
            // destructor clears the columns while the table still exists.
            column->SetTable(this);
            columns_[number] = std::move(column);
        }
        return true;
    }
    void GetRowKeys(std::vector<uint64_t>& out) override {
        if (keys_) keys_->GetKeys(out);
    }
    std::unique_ptr<Value> GetRowValue(uint32_t column, uint64_t key) override {
        std::lock_guard<std::mutex> guard(mutex_);
        auto it = columns_.find(column);
        // Null is also the answer for a column that exists in the table but has not been loaded.
        return it == columns_.end() ? nullptr : it->second->GetValue(key);
    }

    // A row with a text in each named column (after LoadColumns).
    bool AddRow(uint64_t key, const std::vector<std::pair<uint32_t, std::string>>& values) {
        // The key goes into the key list first, so a refused key stops the row before a value is
        // written.
        if (!keys_ || !keys_->AddKey(key)) return false;
        std::lock_guard<std::mutex> guard(mutex_);
        for (const auto& v : values) {
            auto it = columns_.find(v.first);
            if (it == columns_.end()) return false;
            Value value = Value::FromText(v.second, DataType::STRING);
            // The key ties the value to its row and has to be set before AddValue; GetRowValue
            // later asks the column for that same key.
            value.AddKey(key);
            if (!it->second->AddValue(&value, false, false)) return false;
        }
        return true;
    }

private:
    static void CountIn() {
        int now = ++Live();
        int most = MostLive().load();
        // A failed exchange reloads most, so the loop ends once another thread has recorded a
        // count at least as high. With now at 3 and most at 2, a thread that stores 4 first makes
        // this one stop and leave the 4.
        while (now > most && !MostLive().compare_exchange_weak(most, now)) {
        }
    }
    template <typename T>
    static std::unique_ptr<T> As(std::unique_ptr<Vorlet::Vorlet> handle) {
        return Vorlet::DowncastHandle<T>(std::move(handle));
    }

    // Borrowed, not owned: the pod has to stay alive while the table can still call CreateTable or
    // LoadColumns.
    Pod* pod_;
    std::unique_ptr<Vorlet::DBTableVorlet> object_;
    std::unique_ptr<Vorlet::KeyListVorlet> keys_;
    std::mutex mutex_;
    std::map<uint32_t, std::unique_ptr<TagColumn>> columns_;
};
