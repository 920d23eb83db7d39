#pragma once

#include "security/entree_journal_audit.h"
#include "ui/dernier_gagnant.h"
#include "ui/page.h"

#include <QDateTime>
#include <optional>

namespace zelvan {

class SecurityContextService;

class CardListView;
class DetailDialog;
class FilterChips;
class FilterDropdown;
class Horloge;
class JournalAuditService;
class ZelvanModuleScaffold;

// The audit journal of the active enterprise and establishment, narrowed by period, user,
// module and action, newest first. It reads one page of entries at a time and the next
// one as the list is scrolled to its end, so that years of entries stay fast.
class JournalAuditPage : public Page {
    Q_OBJECT
public:
    enum class Periode { Tout, Aujourdhui, Semaine, Mois };
    static constexpr int taillePage = 50;

    // `horloge` places the periods of the filter.
    JournalAuditPage(JournalAuditService& journal, SecurityContextService& securite, Horloge& horloge,
                     QWidget* parent = nullptr);

    // The start passed to the reading for a period, from `maintenant`.
    static std::optional<QDateTime> debut(Periode periode, const QDateTime& maintenant);

    bool chargement() const { return m_chargement; }
    bool suiteEnCours() const { return m_suiteEnCours; }
    const QList<EntreeJournalAudit>& entrees() const { return m_entrees; }
    bool pageSuivanteDisponible() const { return m_suivant.has_value(); }
    FilterChips* periodes() const { return m_periodes; }
    FilterDropdown* filtreUtilisateur() const { return m_filtreUtilisateur; }
    FilterDropdown* filtreModule() const { return m_filtreModule; }
    FilterDropdown* filtreAction() const { return m_filtreAction; }
    CardListView* liste() const { return m_liste; }

    void charger();
    // Reads the next page and adds its cards; nothing on the last page.
    void chargerSuite();
    DetailDialog* ouvrirDetail(const EntreeJournalAudit& entree);

protected:
    void retranslate() override;

private:
    FiltresJournalAudit filtresActuels() const;
    void afficher();
    QWidget* carte(const EntreeJournalAudit& entree);
    void majChoix();

    JournalAuditService& m_journal;
    SecurityContextService& m_securite;
    Horloge& m_horloge;
    QList<EntreeJournalAudit> m_entrees;
    std::optional<CurseurJournalAudit> m_suivant;
    bool m_chargement = true;
    // A next page being read; a reload overtakes it through `m_lecture`.
    bool m_suiteEnCours = false;
    DernierGagnant m_lecture;
    std::optional<QString> m_erreur;
    std::optional<QString> m_utilisateur;
    std::optional<QString> m_module;
    std::optional<QString> m_action;
    Periode m_periode = Periode::Tout;

    ZelvanModuleScaffold* m_cadre;
    CardListView* m_liste;
    FilterChips* m_periodes;
    FilterDropdown* m_filtreUtilisateur;
    FilterDropdown* m_filtreModule;
    FilterDropdown* m_filtreAction;
    QWidget* m_rafraichir = nullptr;
};

} // namespace zelvan
