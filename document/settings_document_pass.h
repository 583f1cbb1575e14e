// The settings pass through a document (tests and the fuzzer compare it with
// the scanning load and save of settings_pass.h and settings_save.h).
#pragma once

#include "document/config_document.h"
#include "settings/settings_key_table.h"

// The same load done key by key through a document (each row loaded as
// TransferKey loads it, from the line the file's layout gives); it gives the
// same record and result. Tests and the fuzzer compare
// the two.
int LoadSettingsFromDocument(ConfigLine* document, void* settings);

// The save of TransferAllSettings done key by key into a document (each row
// set as TransferKey sets it, on the line the file's layout gives); the
// document then holds what the file receives.
int SaveSettingsThroughDocument(ConfigLine* document, const void* settings);

// Per row of the table, the value text a load reads (what ConfigDocumentFind
// gives for the section and the row's key; null where there is none), for
// all the rows in one walk. The texts belong to the document.
void FindSettingsTexts(ConfigLine* document, const char* texts[kSettingsKeyCount]);
