#include "ui/tags_values/RegisterTagsValues.h"

#include "app/shell/ShellHooks.h"
#include "ui/tags_values/dictionaries/DictionariesTab.h"

void RegisterTagsValues(ShellHooks& hooks) {
    RegisterDictionariesTab(hooks);
}
