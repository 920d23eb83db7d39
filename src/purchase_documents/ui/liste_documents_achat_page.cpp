/*
 * Assembles the common frame of the supplier document lists and routes its signals to the virtual
 * methods of each list. A derived constructor calls installerListe, then installerBoutonNouveau if
 * the user may create, and finally terminerConstruction, which starts the first read. Answers
 * arrive through lancerChargement in the header, whose afficher call lets the list pass its state
 * to suivreListe.
 */
#include "purchase_documents/ui/liste_documents_achat_page.h"

#include "ui/forms/search_field.h"
#include "ui/forms/zelvan_button.h"
#include "ui/layout/zelvan_module_scaffold.h"
#include "ui/lists/model_card_list_view.h"
#include "ui/theme/glyphes.h"

#include <QVBoxLayout>

namespace zelvan {

ListeDocumentsAchatPage::ListeDocumentsAchatPage(ServicesPagesDocumentsAchat services, const QString& nomPage,
                                                 QString prefixe, QWidget* parent)
    : Page(parent), m_services(services), m_prefixe(std::move(prefixe)) {
    setObjectName(nomPage);
    auto* layout = new QVBoxLayout(this);
    layout->setContentsMargins(0, 0, 0, 0);
    m_cadre = new ZelvanModuleScaffold;
}

void ListeDocumentsAchatPage::installerListe(CardListModel* modele) {
    m_liste = new ModelCardListView(900);
    m_liste->setObjectName(m_prefixe + QStringLiteral("-list"));
    m_liste->setModele(modele);
    connect(m_liste, &ModelCardListView::carteActivee, this, [this](int ligne) { ouvrirDetail(ligne); });
    connect(m_liste, &ModelCardListView::reessayer, this, [this] { charger(); });
    m_recherche = new SearchField;
    m_recherche->setObjectName(m_prefixe + QStringLiteral("-search"));
    // Each text change starts another read; m_chargements keeps a slower, older answer from
    // replacing a newer one.
    connect(m_recherche, &SearchField::texteModifie, this, [this] { charger(); });
    m_liste->ajouterEntete(m_recherche);
}

void ListeDocumentsAchatPage::installerBoutonNouveau() {
    m_nouveau = new ZelvanButton(ZelvanButton::Genre::Plein);
    m_nouveau->setObjectName(m_prefixe + QStringLiteral("-new"));
    m_nouveau->setIcone(Glyphes::Glyphe::Plus);
    connect(m_nouveau, &QPushButton::clicked, this, [this] { ouvrirNouveau(); });
    m_cadre->setFloatingActionButton(m_nouveau);
}

// Needs m_liste from installerListe. It is called from the derived constructor, not the base one,
// so that charger resolves to the list's own version.
void ListeDocumentsAchatPage::terminerConstruction() {
    m_cadre->setBody(m_liste);
    layout()->addWidget(m_cadre);
    connectRetranslation();
    charger();
}

void ListeDocumentsAchatPage::retraduireCadre(const QString& titre) {
    m_cadre->setTitle(titre);
    m_recherche->setIndication(selon("Référence ou fournisseur", "Reference or supplier"));
    // Only the new button is optional; the search field is used unchecked, so installerListe must
    // have run.
    if (m_nouveau) {
        m_nouveau->setText(selon("Nouveau", "New"));
        m_nouveau->setAccessibleName(m_nouveau->text());
    }
}

void ListeDocumentsAchatPage::suivreListe(bool chargementVisible, const QString& texteVide) {
    m_liste->suivre(m_erreur, chargementVisible, texteVide, selon("Réessayer", "Retry"));
}

} // namespace zelvan
