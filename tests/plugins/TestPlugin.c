/* One plug-in source for the tests; compile definitions pick its behaviour:
 *   TP_CAPTION, TP_VERSION, TP_CLASS, TP_ORDER   its description
 *   TP_ANSWER, TP_TEXT     what the job writes into Sys_cod_status and Sys_text_status
 *                          (without TP_ANSWER it leaves both untouched)
 *   TP_ECHO                a variable whose value the job writes into Sys_text_status
 *   TP_BUSY_MS             how long the job runs before PluginStatus says it is done
 *   TP_WITHOUT_HELP_CONTEXT, TP_WITHOUT_STATUS   leave that export out
 * When the host's list holds Test_trace, the job appends "<caption>:exec(cod=..,text=..,
 * err=..)" with the answer and Sys_error_count it found, and "<caption>:unload(polls=N)"
 * with the number of PluginStatus calls. Test_host receives the pointers that PluginInit
 * and PluginExec were given, in hexadecimal. */
#include "PluginContract.h"

#include <ctype.h>
#include <stdio.h>
#include <time.h>

#ifndef TP_CAPTION
#define TP_CAPTION "Test plug-in"
#endif
#ifndef TP_VERSION
#define TP_VERSION 22
#endif
#ifndef TP_CLASS
#define TP_CLASS 4
#endif
#ifndef TP_ORDER
#define TP_ORDER 100
#endif
#ifndef TP_BUSY_MS
#define TP_BUSY_MS 0
#endif

enum { textSize = 4096 };

typedef struct Job {
    VstVarList* variables;
    struct timespec started;
    int polls;
} Job;

static void* hostApplication;

static BSTR fromAscii(const char* text) {
    uint32_t units = (uint32_t)strlen(text);
    BSTR result = BstrAlloc(0, units);
    for (uint32_t i = 0; i < units; ++i)
        result[i] = (unsigned char)text[i];
    return result;
}

static int sameName(const VstChar* name, const char* wanted) {
    uint32_t length = BstrLength(name);
    if (length != strlen(wanted))
        return 0;
    for (uint32_t i = 0; i < length; ++i)
        if (name[i] > 127 || tolower(name[i]) != tolower((unsigned char)wanted[i]))
            return 0;
    return 1;
}

static VstVariable* findVar(VstVarList* list, const char* name) {
    for (int32_t i = 0; i < list->count; ++i)
        if (sameName(list->items[i]->name, name))
            return list->items[i];
    return 0;
}

/* The value as narrow text, "(none)" when the variable is missing. */
static void readVar(VstVarList* list, const char* name, char* out) {
    VstVariable* variable = findVar(list, name);
    if (!variable) {
        snprintf(out, textSize, "(none)");
        return;
    }
    uint32_t length = BstrLength(variable->value);
    if (length >= textSize)
        length = textSize - 1;
    for (uint32_t i = 0; i < length; ++i)
        out[i] = (char)variable->value[i];
    out[length] = 0;
}

/* Replaces the value of a variable that exists, as the contract allows. */
static void setVar(VstVarList* list, const char* name, const char* text) {
    VstVariable* variable = findVar(list, name);
    if (!variable)
        return;
    BstrFree(variable->value);
    variable->value = fromAscii(text);
}

static void trace(VstVarList* list, const char* word) {
    if (!list || !findVar(list, "Test_trace"))
        return;
    char text[textSize], grown[2 * textSize];
    readVar(list, "Test_trace", text);
    snprintf(grown, sizeof grown, "%s%s" TP_CAPTION ":%s", text, text[0] ? " " : "", word);
    setVar(list, "Test_trace", grown);
}

int32_t PluginVersion(void) {
    return TP_VERSION;
}
int32_t PluginClassId(void) {
    return TP_CLASS;
}
int32_t PluginOrder(void) {
    return TP_ORDER;
}
#ifndef TP_WITHOUT_HELP_CONTEXT
int32_t PluginHelpContext(void) {
    return 7;
}
#endif
VstBool PluginIsEditor(void) {
    return 1;
}
#ifdef TP_SETTINGS_PAGE
VstBool PluginIsPropEditor(void) {
    return 1;
}
#else
VstBool PluginIsPropEditor(void) {
    return 0;
}
#endif

void PluginCaption(BSTR* caption) {
    BstrFree(*caption);
    *caption = fromAscii(TP_CAPTION);
}

VstBool PluginInit(void* application) {
    hostApplication = application;
    return 1;
}

void* PluginExec(VstVarList* variables, void* mainWindow) {
    char cod[textSize], text[textSize], errors[textSize], word[4 * textSize];
    readVar(variables, "Sys_cod_status", cod);
    readVar(variables, "Sys_text_status", text);
    readVar(variables, "Sys_error_count", errors);
    snprintf(word, sizeof word, "exec(cod=%s,text=%s,err=%s)", cod, text, errors);
    trace(variables, word);
    snprintf(word, sizeof word, "app=%llx win=%llx", (unsigned long long)(uintptr_t)hostApplication,
             (unsigned long long)(uintptr_t)mainWindow);
    setVar(variables, "Test_host", word);

#ifdef TP_ANSWER
    setVar(variables, "Sys_cod_status", TP_ANSWER);
#ifdef TP_TEXT
    setVar(variables, "Sys_text_status", TP_TEXT);
#endif
#endif
#ifdef TP_ECHO
    readVar(variables, TP_ECHO, text);
    setVar(variables, "Sys_text_status", text);
#endif

    Job* job = (Job*)calloc(1, sizeof(Job));
    job->variables = variables;
    clock_gettime(CLOCK_MONOTONIC, &job->started);
    return job;
}

#ifndef TP_WITHOUT_STATUS
VstBool PluginStatus(void* handle) {
    Job* job = (Job*)handle;
    ++job->polls;
    struct timespec now;
    clock_gettime(CLOCK_MONOTONIC, &now);
    long elapsedMs = (now.tv_sec - job->started.tv_sec) * 1000L +
                     (now.tv_nsec - job->started.tv_nsec) / 1000000L;
    return elapsedMs >= TP_BUSY_MS;
}
#endif

VstBool PluginUnLoad(void* handle) {
    Job* job = (Job*)handle;
    char word[64];
    snprintf(word, sizeof word, "unload(polls=%d)", job->polls);
    trace(job->variables, word);
    free(job);
    return 1;
}

#ifdef TP_SETTINGS_PAGE
static VstVarList* pageSettings;

int32_t PluginPropEditorExec(VstVarList* settings, void* page, void* mainWindow) {
    (void)page;
    (void)mainWindow;
    pageSettings = settings;
    trace(settings, "page");
    return 1;
}

int32_t PluginPropEditorParamCount(void) {
    return 2;
}

void PluginPropEditorParamName(int32_t index, BSTR* name) {
    BstrFree(*name);
    *name = fromAscii(index == 0 ? "Test_page_value" : "Test_page_kept");
}

VstBool PluginPropEditorSetFocus(int32_t mode, VstKeyMessage* message) {
    char word[64];
    snprintf(word, sizeof word, "focus(%d,%d)", mode, message->wParam & 0xFFFF);
    trace(pageSettings, word);
    return mode == VST_PLUGIN_FOCUS_KEY;
}

void PluginPropEditorSave(BSTR name, BSTR* value) {
    BstrFree(*value);
    *value = fromAscii(sameName(name, "Test_page_value") ? "saved by page" : VST_PLUGIN_NOT_MINE);
}

VstBool PluginPropEditorUnload(void) {
    trace(pageSettings, "page-unload");
    pageSettings = 0;
    return 1;
}
#endif
