/*
 * Turns a dictionary name given as a filter item into filter values. Both calls parse the item
 * with the same helper, so they agree on which texts count as references. Dictionaries are opened
 * one at a time, and their values go to the filter one by one.
 */
#include "ui/tags_values/dictionaries/DictionaryFilter.h"

#include <memory>
#include <vector>

#include "engine/objects/Pod.h"
#include "engine/objects/TagVorlets.h"
#include "engine/values/AsciiText.h"
#include "engine/values/ValueList.h"
#include "engine/values/ValuesFilter.h"
#include "engine/values/VorletKinds.h"

bool IsDictionaryReference(const std::string& text) {
    return DictionaryReference(text, nullptr);
}

void AddDictionaryValuesToFilter(const std::string& text, Pod* pod, ValuesFilter* filter, int caseFlag) {
    std::string name;
    if (!DictionaryReference(text, &name) || !pod || !filter) return;
    const CompareOp op = caseFlag ? CompareOp::EqualsCaseSensitive : CompareOp::Equals;
    for (VorletClass storeClass : {VorletClasses::Public, VorletClasses::Private}) {
        std::vector<VorletRecord> records;
        pod->ListVorlets(storeClass, VorletTypes::Tag, TagSubtypes::DictionaryValues, records);
        for (const VorletRecord& record : records) {
            // A match does not end the search: dictionaries sharing the name, say one public and
            // one private, all contribute.
            if (!AsciiEqualNoCase(pod->GetVorletName(record.id), name)) continue;
            std::unique_ptr<Vorlet::Vorlet> handle =
                pod->GetVorlet(record.id, VorletTypes::Tag, TagSubtypes::DictionaryValues);
            auto* dictionary = dynamic_cast<Vorlet::ValuesVorlet*>(handle.get());
            if (!dictionary) continue;
            std::vector<std::unique_ptr<Value>> values;
            dictionary->GetValues(values, nullptr);
            for (const std::unique_ptr<Value>& v : values) {
                // The operator must be set before AddValue, since the filter's copy is made from
                // the value as it then stands.
                v->SetOp(op);
                filter->AddValue(*v);
            }
        }
    }
}
