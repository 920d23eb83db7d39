#pragma once

#include "core/etablissement.h"

#include <QDialog>
#include <functional>
#include <optional>

namespace zelvan {

class EnterpriseContextService;
class EntrepriseService;
class EtablissementService;

// The establishment selector: the active establishments grouped by active enterprise, in
// a sheet; a tap on one closes it with that establishment and makes it the active one.
class EnterpriseContextSelector : public QDialog {
    Q_OBJECT
public:
    struct Groupe {
        QString entreprise;
        QList<Etablissement> etablissements;
    };

    // Reads the lists, then opens the sheet over `appelant`. `fini` gets true when the
    // active establishment changed, false otherwise; a failure of the read or of the change
    // goes to `echec` with its text. The establishments are read on the database worker: the
    // sheet, a child of `appelant`, opens once they are back (nothing when `appelant` went
    // away meanwhile).
    static void afficherSelecteurEtablissement(QWidget* appelant, EnterpriseContextService& contexte,
                                               EntrepriseService& entreprises,
                                               EtablissementService& etablissements,
                                               std::function<void(bool)> fini,
                                               std::function<void(const QString&)> echec = {});

    EnterpriseContextSelector(const QList<Groupe>& groupes, std::optional<qint64> publie,
                              QWidget* parent = nullptr);

    std::optional<Etablissement> choix() const { return m_choix; }
    // Closes the sheet with this establishment, as a tap on its line does.
    void choisir(const Etablissement& etablissement);

protected:
    // The caller hidden (another page opened over it) closes the sheet without a choice.
    bool eventFilter(QObject* objet, QEvent* event) override;

private:
    std::optional<Etablissement> m_choix;
};

} // namespace zelvan
