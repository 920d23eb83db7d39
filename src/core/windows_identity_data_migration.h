#pragma once

#include <QString>
#include <optional>

namespace zelvan {

// Brings the data folder of earlier installations (under APPDATA) into the final
// application-support folder, once, while the database file is still missing there.
// It never overwrites: a file present on both sides must hold the same bytes.
class WindowsIdentityDataMigration {
public:
    // `appData` is the value of the "APPDATA" variable (nothing when unset or blank).
    explicit WindowsIdentityDataMigration(std::optional<QString> appData);

    void migrerVersIdentiteFinale(const QString& dossierFinal) const;
    static void copierSansEcraser(const QString& destination, const QString& source);

    static const QString messageLienSymbolique;
    static const QString messageConflit;

private:
    static bool contenuIdentique(const QString& premier, const QString& second);
    static bool memeEmplacement(const QString& a, const QString& b);

    std::optional<QString> m_appData;
};

} // namespace zelvan
