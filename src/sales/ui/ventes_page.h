#pragma once

#include "sales/ui/detail_vente_page.h"

#include "sales/vente_groupe.h"
#include "sales/vente_service.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QHash>
#include <QList>
#include <QPointer>
#include <functional>
#include <optional>

class QPushButton;
class QToolButton;

namespace zelvan {

class CardListView;
class SecurityContextService;
class ZelvanModuleScaffold;

// The sales of the active establishment, newest first, a page at a time as the list is
// scrolled to its end; each card opens the sale's detail, and a sale cancelled there shows
// as cancelled on its card when the detail closes.
class VentesPage : public Page {
    Q_OBJECT
public:
    static constexpr int taillePage = 50;

    VentesPage(VenteService& ventes, SecurityContextService& securite, QWidget* parent = nullptr);

    bool chargement() const { return m_chargement; }
    bool suiteEnCours() const { return m_suiteEnCours; }
    std::optional<QString> erreur() const { return m_erreur; }
    const QList<VenteGroupe>& ventes() const { return m_liste; }
    bool pageSuivanteDisponible() const { return m_suivant.has_value(); }
    CardListView* vueListe() const { return m_vue; }

    // The checkout, opened by the floating "Caisse Pro" button for a user who may sell; the
    // list reloads when it closes after a recorded sale. Without it the button stays hidden.
    using FabriqueCaissePro = std::function<QWidget*()>;
    void setFabriqueCaissePro(FabriqueCaissePro fabrique);
    // How a sale's detail opens its document sheet.
    void setOuvertureDocument(DetailVentePage::OuvertureDocument ouverture) {
        m_ouvertureDocument = std::move(ouverture);
    }
    void ouvrirCaissePro();
    QPushButton* boutonCaissePro() const { return m_caissePro; }

    void charger();
    // Reads the next page and adds its cards; nothing after the last page.
    void chargerSuite();
    void ouvrirDetail(const VenteGroupe& vente);
    // Shows the sale as cancelled on its card.
    void marquerAnnulee(qint64 venteId);

    // The second line of a card: date, articles and profit.
    static QString ligneDetail(const VenteGroupe& vente, bool francais);

protected:
    void retranslate() override;

private:
    void afficher();
    void majCaissePro();
    QWidget* carte(const VenteGroupe& vente);

    VenteService& m_ventes;
    SecurityContextService& m_securite;
    QList<VenteGroupe> m_liste;
    std::optional<CurseurVente> m_suivant;
    bool m_chargement = true;
    // A next page being read; a reload overtakes it through `m_lecture`.
    bool m_suiteEnCours = false;
    DernierGagnant m_lecture;
    std::optional<QString> m_erreur;
    QHash<qint64, QPointer<QWidget>> m_badges;

    ZelvanModuleScaffold* m_cadre;
    CardListView* m_vue;
    QToolButton* m_rafraichir;
    QPushButton* m_caissePro;
    FabriqueCaissePro m_fabriqueCaissePro;
    DetailVentePage::OuvertureDocument m_ouvertureDocument;
};

} // namespace zelvan
