// Every shell world of these tests has the query, sets and markers sub-tabs, as the program has.
#include "AppTests.h"
#include "TagHookDoubles.h"
#include "ui/queries/query/RegisterQueryTabs.h"

VB_TESTED_FOLDER(RegisterQuerySubTabs)
// The tag hooks of the folder above, as plain stand-ins.
VB_TESTED_FOLDER(RegisterTagHookDoubles)
