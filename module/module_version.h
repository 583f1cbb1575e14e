/* The module's version, in the file's version record and information item 4. */
#pragma once

#define QV_MODULE_VERSION_NUMBERS 9, 5, 7, 2154
#define QV_MODULE_VERSION_TEXT "9.5.7.2154"
