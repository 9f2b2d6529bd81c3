// The plug-in's side of the contract: Opticum.plu exports these 22 functions and
// nothing else. No exception leaves them.
#include "FWriteCDNero.h"
#include "LibburnEngine.h"
#include "Modul.h"
#include "Params.h"
#include "PluginContract.h"

#include <memory>
#include <new>

namespace {

using opticum::TFWriteCDNero;
using opticum::TModul;

const QString kCaption = QStringLiteral("Burn CD (Nero Burning ROM)");
constexpr std::int32_t order = 12100;
constexpr std::int32_t helpContext = 22;

// The one page form of this library, between PluginEditorExec and PluginEditorUnload.
std::unique_ptr<TFWriteCDNero> pageForm;

// Stores a copy of the text in the caller's string.
void assign(BSTR* target, const QString& text) noexcept {
    try {
        BSTR fresh = vst::ToBstr(text);
        BstrFree(*target);
        *target = fresh;
    } catch (const std::bad_alloc&) {
        // Out of memory: the caller's string keeps what it held.
    }
}

void closePage() {
    if (pageForm)
        pageForm->Unembed();
    pageForm.reset();
}

// The answer of a job that could not even be made.
void answerFailure(VstVarList* variables, const char* message) noexcept {
    try {
        vst::TVarList& vars = opticum::HostList(variables);
        vars.SetVar(QStringLiteral("Sys_cod_status"), QStringLiteral(VST_PLUGIN_STATUS_ERROR));
        vars.SetVar(QStringLiteral("Sys_text_status"), QString::fromUtf8(message));
    } catch (...) {
        // Out of memory twice over: the host reads whatever answer the list holds.
    }
}

void setParamName(int32_t index, BSTR* name, const QStringList& names) {
    if (index >= 0 && index < names.size())
        assign(name, names[index]);
}

} // namespace

extern "C" {

int32_t PluginVersion(void) {
    return VST_PLUGIN_INTERFACE_VERSION;
}
int32_t PluginClassId(void) {
    return VST_PLUGIN_CLASS_RUN_END;
}
int32_t PluginOrder(void) {
    return order;
}
int32_t PluginHelpContext(void) {
    return helpContext;
}
VstBool PluginIsEditor(void) {
    return 1;
}
VstBool PluginIsPropEditor(void) {
    return 0;
}

void PluginCaption(BSTR* text) {
    assign(text, kCaption);
}

VstBool PluginInit(void*) {
    return 1;
}

void* PluginExec(VstVarList* variables, void*) {
    try {
        auto job =
            std::make_unique<TModul>(opticum::HostList(variables), opticum::ConnectLibburnEngine);
        job->Start();
        return job.release();
    } catch (const std::exception& error) {
        answerFailure(variables, error.what());
        return nullptr;
    }
}

VstBool PluginStatus(void* job) {
    return !job || static_cast<TModul*>(job)->IsFinished();
}

VstBool PluginUnLoad(void* job) {
    delete static_cast<TModul*>(job);
    return 1;
}

int32_t PluginEditorExec(VstVarList* variables, void* page, void*) {
    try {
        closePage();
        pageForm = std::make_unique<TFWriteCDNero>(opticum::ConnectLibburnEngine);
        pageForm->EmbedInto(static_cast<QWidget*>(page));
        if (variables)
            pageForm->ApplyParams(opticum::HostList(variables));
        pageForm->UseNeroClick();
    } catch (const std::exception&) {
        closePage(); // no page rather than half of one
    }
    return 0;
}

int32_t PluginEditorParamCount(void) {
    return static_cast<int32_t>(opticum::PageParams.size());
}

void PluginEditorParamName(int32_t index, BSTR* name) {
    setParamName(index, name, opticum::PageParams);
}

VstBool PluginEditorSetFocus(int32_t mode, VstKeyMessage* message) {
    if (!pageForm || !message)
        return 0;
    return pageForm->HostKey(mode, message->wParam & 0xFFFF) ? 1 : 0;
}

void PluginEditorSave(BSTR name, BSTR* value) {
    assign(value,
           pageForm ? pageForm->Save(vst::FromBstr(name)) : QStringLiteral(VST_PLUGIN_NOT_MINE));
}

VstBool PluginEditorUnload(void) {
    closePage();
    return 1;
}

int32_t PluginPropEditorExec(VstVarList*, void*, void*) {
    return 0;
}
int32_t PluginPropEditorParamCount(void) {
    return 1;
}

void PluginPropEditorParamName(int32_t index, BSTR* name) {
    setParamName(index, name, {opticum::KeyImageFileName});
}

void PluginPropEditorSave(BSTR, BSTR* value) {
    assign(value, QStringLiteral(VST_PLUGIN_NOT_MINE));
}

VstBool PluginPropEditorUnload(void) {
    return 1;
}

} // extern "C"
