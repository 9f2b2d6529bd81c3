/* The contract between the host vst and a plug-in: an ELF shared object named *.plu in
 * the program folder that exports the functions below with C linkage.
 *
 * Lifecycle. The host never keeps a plug-in loaded between uses. Each use loads the
 * library by its full path and releases it when the use ends:
 *   probe  (start-up, main thread): the seven description exports only, once.
 *   job    (a task stage): PluginInit, PluginExec, then PluginStatus until it answers
 *          true (stages 2 and 4 only), then PluginUnLoad with the same job handle.
 *   page   (an open dialog, main thread): PluginInit when present, PluginEditorExec,
 *          PluginEditorParamCount and PluginEditorParamName for each index, any number
 *          of PluginEditorSetFocus, PluginEditorSave per candidate name when the dialog
 *          is confirmed, then PluginEditorUnload. The settings dialog uses the
 *          PluginPropEditor* exports in the same order.
 * PluginInit comes before any other export of a job or page load. Several uses may hold
 * the library at once (a job on a worker while a dialog shows the page); they share one
 * loaded image, so a job keeps its state in its job handle.
 *
 * Threads. Probe and page exports run on the main thread. Jobs of stages 1 and 5 run on
 * the main thread inside the scheduler tick; jobs of stages 2 and 4 (PluginInit included)
 * run on the backup worker's thread, which does nothing but poll PluginStatus meanwhile,
 * so such a job must progress on threads of its own.
 *
 * Text. Every text is a BSTR (Bstr.h), allocated with malloc by either side. An out
 * parameter `BSTR*` belongs to the caller: the callee frees what it holds and stores a new
 * string; the caller frees that later. A text result comes back the same way, through a
 * last `BSTR*` argument. Text arguments stay the caller's.
 *
 * Variable list. PluginExec and the two editor Exec exports get the host's own list. The
 * plug-in reads values and replaces the value of a variable that exists (freeing the old
 * BSTR, storing a new one); it never adds, removes or reorders variables. The host makes
 * every variable a job is expected to write (Sys_cod_status, Sys_text_status) beforehand.
 *
 * Window handles are QWidget* passed as void*. The host application pointer is the
 * QApplication* (the QCoreApplication*, or null, when the host runs without windows). */
#ifndef VST_PLUGIN_CONTRACT_H
#define VST_PLUGIN_CONTRACT_H

#include "Bstr.h"

#include <stddef.h>
#include <stdint.h>

#ifdef __cplusplus
extern "C" {
#endif

/* The highest interface version the host accepts, in tenths (22 is "2.2"). */
#define VST_PLUGIN_INTERFACE_VERSION 22

/* Stage classes: the value of PluginClassId. Other values are listed but never run. */
#define VST_PLUGIN_CLASS_BEFORE_WARNING 1 /* warning time, before the warning is shown */
#define VST_PLUGIN_CLASS_RUN_START 2      /* backup run, before the archive is written */
#define VST_PLUGIN_CLASS_RUN_END 4        /* backup run, after archive, trim and copies */
#define VST_PLUGIN_CLASS_AFTER_WARNING 5  /* warning time, after the warning was closed */

/* A job's answer in Sys_cod_status, with its text in Sys_text_status. */
#define VST_PLUGIN_STATUS_SUCCESS "1"
#define VST_PLUGIN_STATUS_WARNING "2"
#define VST_PLUGIN_STATUS_ERROR "3"

/* What the Save exports answer for a name that is not the plug-in's. */
#define VST_PLUGIN_NOT_MINE "~~"

/* SetFocus modes. NEXT: the host's tab strip had the focus and Tab or Enter was pressed;
 * move the focus to the page's next control and answer false once it passed the last.
 * KEY: a Tab, Enter or arrow key reached the host while the page is shown; act on it. */
#define VST_PLUGIN_FOCUS_NEXT 0
#define VST_PLUGIN_FOCUS_KEY 1

/* Key codes in the key message (Windows virtual keys). */
#define VST_KEY_TAB 9
#define VST_KEY_ENTER 13
#define VST_KEY_LEFT 37
#define VST_KEY_UP 38
#define VST_KEY_RIGHT 39
#define VST_KEY_DOWN 40

typedef uint8_t VstBool; /* 0 false, anything else true */

/* One variable of the host's list. Both blocks belong to the host. */
typedef struct VstVariable {
    const void* type;
    BSTR name;
    BSTR value;
    uint8_t isSystem;
} VstVariable;

typedef struct VstVarList {
    const void* type;
    VstVariable** items;
    int32_t count;
    int32_t capacity;
} VstVarList;

/* The key message handed to SetFocus: message number, first parameter (its low 16 bits
 * are the key code), second parameter, result. The host owns it. */
typedef struct VstKeyMessage {
    uint32_t message;
    int32_t wParam;
    int32_t lParam;
    int32_t result;
} VstKeyMessage;

#ifdef __cplusplus
#define VST_CONTRACT_ASSERT(condition) static_assert(condition, #condition)
#else
#define VST_CONTRACT_ASSERT(condition) _Static_assert(condition, #condition)
#endif
VST_CONTRACT_ASSERT(offsetof(VstVariable, name) == sizeof(void*));
VST_CONTRACT_ASSERT(offsetof(VstVariable, value) == 2 * sizeof(void*));
VST_CONTRACT_ASSERT(offsetof(VstVariable, isSystem) == 3 * sizeof(void*));
VST_CONTRACT_ASSERT(offsetof(VstVarList, items) == sizeof(void*));
VST_CONTRACT_ASSERT(offsetof(VstVarList, count) == 2 * sizeof(void*));
VST_CONTRACT_ASSERT(offsetof(VstVarList, capacity) == 2 * sizeof(void*) + 4);
VST_CONTRACT_ASSERT(sizeof(VstVarList) == 2 * sizeof(void*) + 8);
VST_CONTRACT_ASSERT(sizeof(VstKeyMessage) == 16);
#undef VST_CONTRACT_ASSERT

#define VST_PLUGIN_EXPORT __attribute__((visibility("default")))

/* ---- Description: required by the loader; main thread; no arguments are kept. ---- */

typedef int32_t (*VstPluginVersionFn)(void);
typedef int32_t (*VstPluginClassIdFn)(void);
typedef int32_t (*VstPluginOrderFn)(void);
typedef int32_t (*VstPluginHelpContextFn)(void);
typedef VstBool (*VstPluginIsEditorFn)(void);
typedef VstBool (*VstPluginIsPropEditorFn)(void);
typedef void (*VstPluginCaptionFn)(BSTR* caption);

VST_PLUGIN_EXPORT int32_t PluginVersion(void);       /* interface version, in tenths */
VST_PLUGIN_EXPORT int32_t PluginClassId(void);       /* stage class */
VST_PLUGIN_EXPORT int32_t PluginOrder(void);         /* sort key, ascending */
VST_PLUGIN_EXPORT int32_t PluginHelpContext(void);   /* help context of its pages */
VST_PLUGIN_EXPORT VstBool PluginIsEditor(void);      /* has a task page */
VST_PLUGIN_EXPORT VstBool PluginIsPropEditor(void);  /* has a settings page */
VST_PLUGIN_EXPORT void PluginCaption(BSTR* caption); /* title of its pages and log lines */

/* ---- Jobs: required by a run. Thread: see above. ---- */

/* First call of every job and page load. `application` is the host's (not owned; may be
 * null); the result is ignored. */
typedef VstBool (*VstPluginInitFn)(void* application);
/* Starts a job on the host's variables with the main window (null without windows).
 * Returns a job handle that belongs to the plug-in until PluginUnLoad. Stages 1 and 5
 * must finish their work inside this call. */
typedef void* (*VstPluginExecFn)(VstVarList* variables, void* mainWindow);
/* True once the job has finished; polled at stages 2 and 4 with a short pause. */
typedef VstBool (*VstPluginStatusFn)(void* job);
/* Ends the job and frees its handle; the result is ignored. */
typedef VstBool (*VstPluginUnLoadFn)(void* job);

VST_PLUGIN_EXPORT VstBool PluginInit(void* application);
VST_PLUGIN_EXPORT void* PluginExec(VstVarList* variables, void* mainWindow);
VST_PLUGIN_EXPORT VstBool PluginStatus(void* job);
VST_PLUGIN_EXPORT VstBool PluginUnLoad(void* job);

/* ---- Task page: main thread. PluginEditorExec opens the page (without it there is no
 * page); the others are called only when present. ---- */

/* Builds the page into `page` (a QWidget* made by the host) on the task's variables;
 * the list and both windows stay the host's and live until the unload. Result ignored. */
typedef int32_t (*VstPluginEditorExecFn)(VstVarList* variables, void* page, void* mainWindow);
typedef int32_t (*VstPluginEditorParamCountFn)(void);
/* Stores the name of parameter `index` (0-based); leaves `name` alone when out of range. */
typedef void (*VstPluginEditorParamNameFn)(int32_t index, BSTR* name);
/* See the focus modes above. `message` is the host's, valid during the call. */
typedef VstBool (*VstPluginEditorSetFocusFn)(int32_t mode, VstKeyMessage* message);
/* The page's value for the parameter `name`, or VST_PLUGIN_NOT_MINE. */
typedef void (*VstPluginEditorSaveFn)(BSTR name, BSTR* value);
/* Closes the page; the host then releases the library. Result ignored. */
typedef VstBool (*VstPluginEditorUnloadFn)(void);

VST_PLUGIN_EXPORT int32_t PluginEditorExec(VstVarList* variables, void* page, void* mainWindow);
VST_PLUGIN_EXPORT int32_t PluginEditorParamCount(void);
VST_PLUGIN_EXPORT void PluginEditorParamName(int32_t index, BSTR* name);
VST_PLUGIN_EXPORT VstBool PluginEditorSetFocus(int32_t mode, VstKeyMessage* message);
VST_PLUGIN_EXPORT void PluginEditorSave(BSTR name, BSTR* value);
VST_PLUGIN_EXPORT VstBool PluginEditorUnload(void);

/* ---- Settings page: the same, on the program settings list, called through the
 * VstPluginEditor*Fn types. PluginPropEditorSetFocus is the one export a plug-in may
 * leave out. ---- */

VST_PLUGIN_EXPORT int32_t PluginPropEditorExec(VstVarList* settings, void* page, void* mainWindow);
VST_PLUGIN_EXPORT int32_t PluginPropEditorParamCount(void);
VST_PLUGIN_EXPORT void PluginPropEditorParamName(int32_t index, BSTR* name);
VST_PLUGIN_EXPORT VstBool PluginPropEditorSetFocus(int32_t mode, VstKeyMessage* message);
VST_PLUGIN_EXPORT void PluginPropEditorSave(BSTR name, BSTR* value);
VST_PLUGIN_EXPORT VstBool PluginPropEditorUnload(void);

#ifdef __cplusplus
}

#include <type_traits>

/* The pointer types the host calls through match the exports. */
#define VST_SAME_SIGNATURE(function, type)                                                         \
    static_assert(std::is_same_v<decltype(&function), type>, #function)
VST_SAME_SIGNATURE(PluginVersion, VstPluginVersionFn);
VST_SAME_SIGNATURE(PluginClassId, VstPluginClassIdFn);
VST_SAME_SIGNATURE(PluginOrder, VstPluginOrderFn);
VST_SAME_SIGNATURE(PluginHelpContext, VstPluginHelpContextFn);
VST_SAME_SIGNATURE(PluginIsEditor, VstPluginIsEditorFn);
VST_SAME_SIGNATURE(PluginIsPropEditor, VstPluginIsPropEditorFn);
VST_SAME_SIGNATURE(PluginCaption, VstPluginCaptionFn);
VST_SAME_SIGNATURE(PluginInit, VstPluginInitFn);
VST_SAME_SIGNATURE(PluginExec, VstPluginExecFn);
VST_SAME_SIGNATURE(PluginStatus, VstPluginStatusFn);
VST_SAME_SIGNATURE(PluginUnLoad, VstPluginUnLoadFn);
VST_SAME_SIGNATURE(PluginEditorExec, VstPluginEditorExecFn);
VST_SAME_SIGNATURE(PluginEditorParamCount, VstPluginEditorParamCountFn);
VST_SAME_SIGNATURE(PluginEditorParamName, VstPluginEditorParamNameFn);
VST_SAME_SIGNATURE(PluginEditorSetFocus, VstPluginEditorSetFocusFn);
VST_SAME_SIGNATURE(PluginEditorSave, VstPluginEditorSaveFn);
VST_SAME_SIGNATURE(PluginEditorUnload, VstPluginEditorUnloadFn);
VST_SAME_SIGNATURE(PluginPropEditorExec, VstPluginEditorExecFn);
VST_SAME_SIGNATURE(PluginPropEditorParamCount, VstPluginEditorParamCountFn);
VST_SAME_SIGNATURE(PluginPropEditorParamName, VstPluginEditorParamNameFn);
VST_SAME_SIGNATURE(PluginPropEditorSetFocus, VstPluginEditorSetFocusFn);
VST_SAME_SIGNATURE(PluginPropEditorSave, VstPluginEditorSaveFn);
VST_SAME_SIGNATURE(PluginPropEditorUnload, VstPluginEditorUnloadFn);
#undef VST_SAME_SIGNATURE
#endif

#endif
