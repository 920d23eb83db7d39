/*
 * Asks WMI for the SMBIOS UUID over COM and returns it as the single candidate. candidats prepares
 * COM on the calling thread and undoes that on success and on failure alike; lireUuidSmbios goes
 * from locator to service to query to first row, and throws IdentiteMaterielleIndisponible where a
 * step yields nothing usable.
 */
#include "platform/device_identity_source_windows.h"

#include <objbase.h>
#include <oleauto.h>
#include <wbemidl.h>

namespace zelvan {

namespace {

// Releases a COM object when leaving the scope, whatever happened.
template <typename T> struct Relache {
    // Wrap a pointer only once its call has succeeded. Locals are destroyed in reverse order, so a
    // row goes before its enumerator, the enumerator before the service and the service before the
    // locator.
    T* p = nullptr;
    ~Relache() {
        if (p)
            p->Release();
    }
};

// WMI takes BSTR arguments, which carry their length in front and so cannot be plain wide
// literals.
struct Bstr {
    BSTR b;
    explicit Bstr(const wchar_t* texte) : b(SysAllocString(texte)) {}
    ~Bstr() { SysFreeString(b); }
};

QString lireUuidSmbios() {
    IWbemLocator* locator = nullptr;
    if (FAILED(CoCreateInstance(CLSID_WbemLocator, nullptr, CLSCTX_INPROC_SERVER, IID_IWbemLocator,
                                reinterpret_cast<void**>(&locator))))
        throw IdentiteMaterielleIndisponible(QStringLiteral("L'UUID SMBIOS est indisponible via WMI."));
    Relache<IWbemLocator> l{locator};
    IWbemServices* services = nullptr;
    Bstr espace(L"root\\cimv2");
    if (FAILED(locator->ConnectServer(espace.b, nullptr, nullptr, nullptr, 0, nullptr, nullptr, &services)))
        throw IdentiteMaterielleIndisponible(QStringLiteral("L'UUID SMBIOS est indisponible via WMI."));
    Relache<IWbemServices> s{services};
    // Must come before ExecQuery: it sets the authentication and impersonation used by the calls
    // made through this proxy.
    CoSetProxyBlanket(services, RPC_C_AUTHN_WINNT, RPC_C_AUTHZ_NONE, nullptr, RPC_C_AUTHN_LEVEL_CALL,
                      RPC_C_IMP_LEVEL_IMPERSONATE, nullptr, EOAC_NONE);
    IEnumWbemClassObject* resultats = nullptr;
    Bstr langage(L"WQL");
    Bstr requete(L"SELECT UUID FROM Win32_ComputerSystemProduct");
    if (FAILED(services->ExecQuery(langage.b, requete.b,
                                   WBEM_FLAG_FORWARD_ONLY | WBEM_FLAG_RETURN_IMMEDIATELY, nullptr,
                                   &resultats)))
        throw IdentiteMaterielleIndisponible(QStringLiteral("L'UUID SMBIOS est indisponible via WMI."));
    Relache<IEnumWbemClassObject> r{resultats};
    IWbemClassObject* premier = nullptr;
    ULONG rendus = 0;
    // The query returns at once, so the waiting happens here. Next reports an empty result with a
    // success code, hence the separate test of the row count.
    if (FAILED(resultats->Next(WBEM_INFINITE, 1, &premier, &rendus)) || rendus < 1)
        throw IdentiteMaterielleIndisponible(QStringLiteral("WMI n'a renvoyé aucun UUID SMBIOS."));
    Relache<IWbemClassObject> p{premier};
    VARIANT valeur;
    VariantInit(&valeur);
    QString uuid;
    if (SUCCEEDED(premier->Get(L"UUID", 0, &valeur, nullptr, nullptr)) && valeur.vt == VT_BSTR)
        uuid = QString::fromWCharArray(valeur.bstrVal);
    // Frees the variant's string, already copied into uuid, and does so before the throw below. A
    // value of another type, such as VT_NULL, leaves uuid null.
    VariantClear(&valeur);
    if (uuid.isNull())
        throw IdentiteMaterielleIndisponible(QStringLiteral("L'UUID SMBIOS est indisponible via WMI."));
    return uuid;
}

} // namespace

QList<IdentiteMaterielleBrute> DeviceIdentitySourceWindows::candidats() {
    const HRESULT init = CoInitializeEx(nullptr, COINIT_APARTMENTTHREADED);
    // Already initialised in another mode by this thread: usable, but not ours to undo.
    if (FAILED(init) && init != RPC_E_CHANGED_MODE)
        throw IdentiteMaterielleIndisponible(
            QStringLiteral("Impossible d'initialiser WMI pour lire l'UUID SMBIOS."));
    // S_FALSE (already initialised in the same mode) also counts as success and needs its own
    // CoUninitialize.
    const bool liberer = SUCCEEDED(init);
    try {
        // The COM objects are released when lireUuidSmbios returns or throws, thus before
        // CoUninitialize runs.
        QList<IdentiteMaterielleBrute> liste{{QStringLiteral("windows"), lireUuidSmbios()}};
        if (liberer)
            CoUninitialize();
        return liste;
    } catch (...) {
        if (liberer)
            CoUninitialize();
        throw;
    }
}

} // namespace zelvan
