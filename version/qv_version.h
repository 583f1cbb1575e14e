/* The version of a release: the module's (its file's version record and
   information item 4) and qvcfg's, which ships with it and reports it. */
#pragma once

#define QV_MODULE_VERSION_NUMBERS 9, 5, 7, 2154
#define QV_MODULE_VERSION_TEXT "9.5.7.2154"
