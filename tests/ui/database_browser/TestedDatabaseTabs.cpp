// Every shell world of these tests has the databases sub-tab, as the program has.
#include "AppTests.h"
#include "ui/database_browser/tab/RegisterDatabaseBrowser.h"

VB_TESTED_FOLDER(RegisterDatabaseBrowser)
