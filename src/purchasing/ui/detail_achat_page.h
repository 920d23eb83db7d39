#pragma once

#include "catalogue/ouverture_etiquettes.h"

#include "purchasing/achat_groupe.h"
#include "purchasing/detail_achat.h"
#include "ui/page.h"

#include <QList>
#include <functional>
#include <optional>

class QLabel;
class QToolButton;
class QVBoxLayout;

namespace zelvan {

class SqueletteDetail;

class AchatService;
class CircularProgress;
class SecurityContextService;
class ZelvanButton;
class ZelvanModuleScaffold;

// One purchase record: its header (reference, date, supplier, payment, articles, total),
// then each line with the stock and the purchase price before and after it. The lines are
// read on the worker; a failed read offers "Réessayer".
class DetailAchatPage : public Page {
    Q_OBJECT
public:
    DetailAchatPage(AchatGroupe achat, AchatService& achats, SecurityContextService& securite,
                    QWidget* parent = nullptr);

    // The label flow of the purchased products, opened by the title bar's label button for a
    // user who may print codes. Without it the button stays hidden.
    using OuvrirEtiquettes = std::function<void(QWidget* page, const AchatGroupe& achat)>;
    void setOuvrirEtiquettes(OuvrirEtiquettes ouvrir);
    // The label button over the label pages: the purchase's lines on the selection page
    // titled "Étiquettes de l’achat"; empty when `flux` is.
    static OuvrirEtiquettes etiquettesDepuis(zelvan::OuvrirEtiquettes flux);

    void charger();

    bool chargement() const { return m_chargement; }
    std::optional<QString> erreur() const { return m_erreur; }
    const QList<DetailAchat>& lignes() const { return m_lignes; }
    QToolButton* boutonEtiquettes() const { return m_etiquettes; }

    // The text lines of a detail card, in order.
    static QStringList lignesDetail(const DetailAchat& detail);

protected:
    void retranslate() override;

private:
    void afficher();
    QWidget* entete();
    QWidget* carteLigne(const DetailAchat& detail);

    AchatGroupe m_achat;
    AchatService& m_achats;
    SecurityContextService& m_securite;
    QList<DetailAchat> m_lignes;
    bool m_chargement = true;
    std::optional<QString> m_erreur;
    OuvrirEtiquettes m_ouvrirEtiquettes;

    ZelvanModuleScaffold* m_cadre;
    QToolButton* m_etiquettes;
    QVBoxLayout* m_entete;
    QVBoxLayout* m_contenu;
    SqueletteDetail* m_squelette;
};

} // namespace zelvan
