// SPDX-License-Identifier: GPL-3.0-or-later
// The shell's common item dialogs, each on a thread of its own with its own single-threaded COM
// apartment, so the UI thread keeps drawing while a dialog is open. The thread gets a copy of the
// arguments and hands back only the chosen paths, or the failure.
#include "ui/files/native_file_picker.h"

#include "core/completion.h"
#include "core/errors.h"
#include "ui/files/file_picker_platform.h"

#include <QCoreApplication>
#include <QMetaObject>

#include <exception>
#include <memory>
#include <string>
#include <thread>
#include <vector>

#include <windows.h>
#include <shobjidl.h>

namespace {

// A failed COM call, with its result code.
class WindowsError : public VarnelError
{
public:
    explicit WindowsError(HRESULT result) : _result(result) { }
    QString code() const override { return QStringLiteral("0x%1").arg(quint32(_result), 8, 16, QLatin1Char('0')); }
    QString text() const override { return QStringLiteral("WindowsException(") + code() + u')'; }

private:
    HRESULT _result;
};

void check(HRESULT result)
{
    if (FAILED(result))
        throw WindowsError(result);
}

// Releases one COM interface when it goes out of scope.
template<typename T>
class ComRef
{
public:
    ComRef() = default;
    ComRef(const ComRef &) = delete;
    ComRef &operator=(const ComRef &) = delete;
    ~ComRef()
    {
        if (_p)
            _p->Release();
    }
    T **out() { return &_p; }
    T *operator->() const { return _p; }
    T *get() const { return _p; }

private:
    T *_p = nullptr;
};

// Pairs CoInitializeEx with CoUninitialize on every way out, a failure included.
class ComApartment
{
public:
    ComApartment()
    {
        // Apartment threaded, without OLE1 DDE (0x2 | 0x4).
        check(CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED | COINIT_DISABLE_OLE1DDE));
    }
    ComApartment(const ComApartment &) = delete;
    ComApartment &operator=(const ComApartment &) = delete;
    ~ComApartment() { CoUninitialize(); }
};

constexpr HRESULT cancelledResult = HRESULT(0x800704C7L); // HRESULT_FROM_WIN32(ERROR_CANCELLED)

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

// The item's file-system path; the shell's string is freed whatever happens next.
QString fileSystemPath(IShellItem *item)
{
    PWSTR name = nullptr;
    check(item->GetDisplayName(SIGDN_FILESYSPATH, &name));
    const QString path = QString::fromWCharArray(name);
    CoTaskMemFree(name);
    return path;
}

void setOptions(IFileDialog *dialog, DWORD added)
{
    DWORD options = 0;
    check(dialog->GetOptions(&options));
    check(dialog->SetOptions(options | added));
}

// Everything native that a dialog needs lives here until the dialog is done.
struct DialogTexts
{
    std::wstring title;
    std::vector<std::wstring> filterTexts;
    std::vector<COMDLG_FILTERSPEC> filters;
    std::wstring fileName;
    std::wstring defaultExtension;
};

void setCommon(IFileDialog *dialog, const OpenSaveFileArgs &args, DialogTexts &texts)
{
    texts.title = wide(DialogFilePicker::titleOf(args));
    check(dialog->SetTitle(texts.title.c_str()));
    const QList<FileFilter> filters = filtersFor(args.type, args.allowedExtensions.value_or(QStringList()));
    // Both texts of a row first, so the pointers below stay put.
    texts.filterTexts.reserve(std::size_t(filters.size()) * 2);
    for (const FileFilter &filter : filters) {
        texts.filterTexts.push_back(wide(filter.name));
        texts.filterTexts.push_back(wide(filter.pattern));
    }
    for (std::size_t i = 0; i + 1 < texts.filterTexts.size(); i += 2)
        texts.filters.push_back(COMDLG_FILTERSPEC{texts.filterTexts[i].c_str(), texts.filterTexts[i + 1].c_str()});
    check(dialog->SetFileTypes(UINT(texts.filters.size()), texts.filters.data()));
}

// True when the user chose; false when cancelled. No owner window: the program's own window
// stays usable while the dialog is open.
bool show(IFileDialog *dialog)
{
    const HRESULT shown = dialog->Show(nullptr);
    if (shown == cancelledResult)
        return false;
    check(shown);
    return true;
}

std::optional<QStringList> runOpenDialog(const OpenSaveFileArgs &args)
{
    ComRef<IFileOpenDialog> dialog;
    check(CoCreateInstance(CLSID_FileOpenDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())));
    // File must exist, file-system items only, keep the working folder; several when asked.
    setOptions(dialog.get(), FOS_FILEMUSTEXIST | FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR
                                 | (args.allowMultiple ? FOS_ALLOWMULTISELECT : 0));
    DialogTexts texts;
    setCommon(dialog.get(), args, texts);
    if (!show(dialog.get()))
        return std::nullopt;
    ComRef<IShellItemArray> items;
    check(dialog->GetResults(items.out()));
    DWORD count = 0;
    check(items->GetCount(&count));
    if (count == 0)
        return std::nullopt;
    QStringList paths;
    for (DWORD i = 0; i < count; ++i) {
        ComRef<IShellItem> item;
        check(items->GetItemAt(i, item.out()));
        paths.append(fileSystemPath(item.get()));
    }
    return paths;
}

std::optional<QStringList> runSaveDialog(const OpenSaveFileArgs &args)
{
    ComRef<IFileSaveDialog> dialog;
    check(CoCreateInstance(CLSID_FileSaveDialog, nullptr, CLSCTX_INPROC_SERVER, IID_PPV_ARGS(dialog.out())));
    setOptions(dialog.get(), FOS_FORCEFILESYSTEM | FOS_NOCHANGEDIR | (args.confirmOverwrite ? FOS_OVERWRITEPROMPT : 0));
    DialogTexts texts;
    setCommon(dialog.get(), args, texts);
    if (args.fileName) {
        texts.fileName = wide(*args.fileName);
        check(dialog->SetFileName(texts.fileName.c_str()));
    }
    if (const auto extension = resolveDefaultExtension(args.allowedExtensions.value_or(QStringList()), args.fileName)) {
        texts.defaultExtension = wide(*extension);
        check(dialog->SetDefaultExtension(texts.defaultExtension.c_str()));
    }
    if (!show(dialog.get()))
        return std::nullopt;
    ComRef<IShellItem> item;
    check(dialog->GetResult(item.out()));
    return QStringList{fileSystemPath(item.get())};
}

// On the dialog's own thread.
std::optional<QStringList> runDialog(const OpenSaveFileArgs &args)
{
    const ComApartment apartment;
    return args.kind == OpenSaveFileArgs::Kind::Save ? runSaveDialog(args) : runOpenDialog(args);
}

class WindowsFilePicker final : public DialogFilePicker
{
protected:
    QCoro::Task<std::optional<QStringList>> showDialog(OpenSaveFileArgs args) override
    {
        auto answer = std::make_shared<Completion<std::optional<QStringList>>>();
        std::thread worker([args = std::move(args), answer] {
            std::optional<QStringList> chosen;
            std::exception_ptr failure;
            try {
                chosen = runDialog(args);
            } catch (...) {
                failure = std::current_exception();
            }
            // Every way out answers the caller, on the UI thread, which alone touches the completion.
            if (QCoreApplication *application = QCoreApplication::instance()) {
                QMetaObject::invokeMethod(
                    application,
                    [answer, chosen = std::move(chosen), failure]() mutable {
                        if (failure)
                            answer->setException(failure);
                        else
                            answer->setValue(std::move(chosen));
                    },
                    Qt::QueuedConnection);
            }
        });
        worker.detach();
        co_await answer->ready();
        co_return answer->take();
    }
};

} // namespace

void installNativeFilePicker()
{
    FilePickerPlatform::setInstance(std::make_unique<WindowsFilePicker>());
}
