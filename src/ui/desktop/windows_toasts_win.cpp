// SPDX-License-Identifier: GPL-3.0-or-later
// Windows toasts through the WinRT notification interfaces (WRL). The toast document is built
// node by node through the XML DOM: titles and bodies carry a peer's text, and text pasted into
// markup could add images, actions or another launch payload. Built only by MSVC on Windows.
#include "toast_service.h"

#include "core/errors.h"

#include <QCoreApplication>
#include <QMetaObject>
#include <QPointer>

#include <windows.h>
#include <roapi.h>
#include <shobjidl.h>
#include <windows.data.xml.dom.h>
#include <windows.ui.notifications.h>
#include <wrl/client.h>
#include <wrl/event.h>
#include <wrl/wrappers/corewrappers.h>

#include <string>

using namespace Qt::StringLiterals;
using ABI::Windows::Data::Xml::Dom::IXmlDocument;
using ABI::Windows::Data::Xml::Dom::IXmlElement;
using ABI::Windows::Data::Xml::Dom::IXmlNode;
using ABI::Windows::Data::Xml::Dom::IXmlText;
using ABI::Windows::UI::Notifications::IToastNotification;
using ABI::Windows::UI::Notifications::IToastNotification2;
using ABI::Windows::UI::Notifications::IToastNotificationFactory;
using ABI::Windows::UI::Notifications::IToastNotificationHistory;
using ABI::Windows::UI::Notifications::IToastNotificationManagerStatics;
using ABI::Windows::UI::Notifications::IToastNotificationManagerStatics2;
using ABI::Windows::UI::Notifications::IToastNotifier;
using ABI::Windows::UI::Notifications::ToastNotification;
using Microsoft::WRL::Callback;
using Microsoft::WRL::ComPtr;
using Microsoft::WRL::Wrappers::HString;
using Microsoft::WRL::Wrappers::HStringReference;

namespace {

// Shows, replaces and removes Windows toasts and brings taps back to the UI thread. registerApp
// has to come first: it gives the process its identity and obtains the notifier and factories that
// the other calls use. show turns a Toast into an XML document, wraps it in a notification and
// attaches a tap handler. The toast's id becomes its tag, and together with this fixed group it is
// the address by which show replaces a toast and cancel removes it. Failed COM calls become
// StateError through check.
const wchar_t *toastGroup = L"varnel";

// Success codes other than S_OK pass too, since FAILED looks at the sign of the result. The cast
// to unsigned prints the usual form of the code: E_FAIL from the step "Show" reads "Show failed:
// 0x80004005".
void check(HRESULT result, const char *step)
{
    if (FAILED(result))
        throw StateError(QString::fromLatin1(step) + u" failed: 0x"_s
                         + QString::number(static_cast<quint32>(result), 16));
}

std::wstring wide(const QString &text)
{
    return text.toStdWString();
}

HString hstring(const QString &text)
{
    HString value;
    const std::wstring chars = wide(text);
    // Set copies the characters, so the result stays valid after the local string is gone. The
    // length is passed in UTF-16 units.
    check(value.Set(chars.c_str(), static_cast<unsigned int>(chars.size())), "HString");
    return value;
}

// Toasts from a desktop program need its identity under the user's classes.
void registerIdentity()
{
    const std::wstring key = L"Software\\Classes\\AppUserModelId\\" + wide(ToastService::appUserModelId());
    HKEY handle = nullptr;
    // An existing key is opened instead of created, so registering again at each start does no
    // harm. The key lies under the current user, which needs no administrator rights.
    if (RegCreateKeyExW(HKEY_CURRENT_USER, key.c_str(), 0, nullptr, 0, KEY_SET_VALUE, nullptr, &handle, nullptr)
        != ERROR_SUCCESS)
        throw StateError(u"cannot register the notification identity"_s);
    const std::wstring name = wide(ToastService::appName());
    // The size is in bytes and includes the terminating null: "Varnel" has 6 characters, so (6 +
    // 1) * 2 = 14 bytes.
    RegSetValueExW(handle, L"DisplayName", 0, REG_SZ, reinterpret_cast<const BYTE *>(name.c_str()),
                   static_cast<DWORD>((name.size() + 1) * sizeof(wchar_t)));
    RegCloseKey(handle);
}

class ToastDocument
{
public:
    ToastDocument()
    {
        ComPtr<IInspectable> instance;
        // Activation yields a plain IInspectable, so the document interface has to be queried from
        // it afterwards. This needs the Windows Runtime initialised on the thread, which
        // registerApp sees to.
        check(RoActivateInstance(HStringReference(RuntimeClass_Windows_Data_Xml_Dom_XmlDocument).Get(), &instance),
              "XmlDocument");
        check(instance.As(&_document), "IXmlDocument");
    }

    ComPtr<IXmlElement> element(const wchar_t *name)
    {
        ComPtr<IXmlElement> created;
        check(_document->CreateElement(HStringReference(name).Get(), &created), "CreateElement");
        return created;
    }

    static void attribute(const ComPtr<IXmlElement> &element, const wchar_t *name, const QString &value)
    {
        check(element->SetAttribute(HStringReference(name).Get(), hstring(value).Get()), "SetAttribute");
    }

    // AppendChild belongs to IXmlNode, while callers hold documents, elements and text nodes. Both
    // sides are therefore queried for their node interface first, and a template spares one
    // overload per pair.
    template<typename Parent, typename Child>
    static void append(const ComPtr<Parent> &parent, const ComPtr<Child> &child)
    {
        ComPtr<IXmlNode> parentNode;
        ComPtr<IXmlNode> childNode;
        ComPtr<IXmlNode> appended;
        check(parent.As(&parentNode), "IXmlNode");
        check(child.As(&childNode), "IXmlNode");
        check(parentNode->AppendChild(childNode.Get(), &appended), "AppendChild");
    }

    // A text element whose content is a text node: never parsed as markup.
    ComPtr<IXmlElement> text(const QString &content)
    {
        ComPtr<IXmlElement> line = element(L"text");
        ComPtr<IXmlText> node;
        check(_document->CreateTextNode(hstring(content).Get(), &node), "CreateTextNode");
        append(line, node);
        return line;
    }

    const ComPtr<IXmlDocument> &document() const { return _document; }

private:
    ComPtr<IXmlDocument> _document;
};

// Builds toast > visual > binding > two text elements, with audio as a second child of toast. The
// payload goes into the launch attribute through the DOM, so quotes or angle brackets in it stay
// part of the value.
ComPtr<IXmlDocument> toastXml(const Toast &toast)
{
    ToastDocument xml;
    ComPtr<IXmlElement> root = xml.element(L"toast");
    ToastDocument::attribute(root, L"launch", toast.payload);
    ComPtr<IXmlElement> visual = xml.element(L"visual");
    ComPtr<IXmlElement> binding = xml.element(L"binding");
    ToastDocument::attribute(binding, L"template", u"ToastGeneric"_s);
    // The order matters: the generic template shows the first text element as the title and the
    // next one below it.
    ToastDocument::append(binding, xml.text(toast.title));
    ToastDocument::append(binding, xml.text(toast.body));
    ToastDocument::append(visual, binding);
    ToastDocument::append(root, visual);
    // The program plays its own tone.
    ComPtr<IXmlElement> audio = xml.element(L"audio");
    ToastDocument::attribute(audio, L"src", u"ms-winsoundevent:Notification.Default"_s);
    ToastDocument::attribute(audio, L"silent", u"true"_s);
    ToastDocument::attribute(audio, L"loop", u"false"_s);
    ToastDocument::append(root, audio);
    ToastDocument::append(xml.document(), root);
    // The returned ComPtr holds its own reference, so the document outlives the local builder.
    return xml.document();
}

class WindowsToasts : public ToastService
{
public:
    ~WindowsToasts() override { *_alive = false; }

    QCoro::Task<void> registerApp(TapHandler onTap) override
    {
        // Qt has usually initialised COM on this thread already; a different mode is fine.
        const HRESULT init = RoInitialize(RO_INIT_SINGLETHREADED);
        // A thread already initialised in the same mode gives S_FALSE, which is no failure. Other
        // errors than a changed mode stop the registration here.
        if (FAILED(init) && init != RPC_E_CHANGED_MODE)
            check(init, "RoInitialize");
        // The process, the registry key and the notifier must all carry the same id, or Windows
        // cannot match the toasts to the registered name.
        check(SetCurrentProcessExplicitAppUserModelID(wide(appUserModelId()).c_str()), "AppUserModelID");
        registerIdentity();
        check(RoGetActivationFactory(
                  HStringReference(RuntimeClass_Windows_UI_Notifications_ToastNotificationManager).Get(),
                  IID_PPV_ARGS(_manager.GetAddressOf())),
              "ToastNotificationManager");
        check(_manager->CreateToastNotifierWithId(hstring(appUserModelId()).Get(), &_notifier), "ToastNotifier");
        check(RoGetActivationFactory(HStringReference(RuntimeClass_Windows_UI_Notifications_ToastNotification).Get(),
                                     IID_PPV_ARGS(_factory.GetAddressOf())),
              "ToastNotification");
        // Stored after the calls that can throw, so a registration that fails does not replace the
        // handler. Toasts shown earlier keep the handler they were given.
        _onTap = std::move(onTap);
        co_return;
    }

    QCoro::Task<void> show(Toast toast) override
    {
        // Without registerApp there is no notifier. The error is kept in the task and reaches the
        // caller when it awaits.
        if (!_notifier)
            throw StateError(u"not registered"_s);
        const ComPtr<IXmlDocument> xml = toastXml(toast);
        ComPtr<IToastNotification> notification;
        check(_factory->CreateToastNotification(xml.Get(), &notification), "CreateToastNotification");
        ComPtr<IToastNotification2> tagged;
        check(notification.As(&tagged), "IToastNotification2");
        // Tag and group together identify a toast: id 7 becomes tag "7" in the group above, and a
        // later toast with id 7 takes its place. cancel must build the same pair.
        check(tagged->put_Tag(hstring(QString::number(toast.id)).Get()), "Tag");
        check(tagged->put_Group(HStringReference(toastGroup).Get()), "Group");

        // Activations arrive on a thread of the notification platform: hop to the UI thread.
        const std::weak_ptr<bool> alive = _alive;
        // The handler gets its own copies of callback and payload, because a tap can come long
        // after this coroutine has finished and the service may be gone by then.
        const TapHandler onTap = _onTap;
        const QString payload = toast.payload;
        auto activated = Callback<ABI::Windows::Foundation::ITypedEventHandler<ToastNotification *, IInspectable *>>(
            [alive, onTap, payload](IToastNotification *, IInspectable *) -> HRESULT {
                QMetaObject::invokeMethod(
                    QCoreApplication::instance(),
                    [alive, onTap, payload] {
                        // Tested inside the queued call, not on the platform's thread, so a
                        // service destroyed between the tap and this moment is still noticed and
                        // its callback is not run.
                        if (!alive.expired() && onTap)
                            onTap(payload);
                    },
                    Qt::QueuedConnection);
                return S_OK;
            });
        EventRegistrationToken token{};
        // Attached before Show, so that a tap made as soon as the toast appears finds its handler.
        check(notification->add_Activated(activated.Get(), &token), "Activated");
        check(_notifier->Show(notification.Get()), "Show");
        co_return;
    }

    QCoro::Task<void> cancel(int id) override
    {
        // Before registration this program object has shown nothing, so there is nothing to remove
        // and no error is raised.
        if (!_manager)
            co_return;
        ComPtr<IToastNotificationManagerStatics2> manager;
        // The notification history is reached through the second version of the manager's
        // interface, not the one registerApp stored.
        check(_manager.As(&manager), "IToastNotificationManagerStatics2");
        ComPtr<IToastNotificationHistory> history;
        check(manager->get_History(&history), "History");
        check(history->RemoveGroupedTagWithId(hstring(QString::number(id)).Get(), HStringReference(toastGroup).Get(),
                                              hstring(appUserModelId()).Get()),
              "Remove");
        co_return;
    }

    // Starting the program from a toast needs a registered COM activator; a tap while the
    // program runs comes through the Activated event.
    std::optional<QString> launchPayload() override { return std::nullopt; }

private:
    ComPtr<IToastNotificationManagerStatics> _manager;
    ComPtr<IToastNotifier> _notifier;
    ComPtr<IToastNotificationFactory> _factory;
    TapHandler _onTap;
    // The one strong reference: handlers hold weak ones, which expire when the service is
    // destroyed.
    std::shared_ptr<bool> _alive = std::make_shared<bool>(true);
};

} // namespace

// The service comes back unregistered; registerApp must be awaited before the first show.
std::unique_ptr<ToastService> makeSystemToasts()
{
    return std::make_unique<WindowsToasts>();
}
