#!/usr/bin/env bash
# The layering check on small trees: each case writes one file with one include into a fresh
# src/ and expects the check to refuse exactly that line for the stated reason; a tree of
# allowed includes must pass.
#
#   check_layers_test.sh <path of scripts/check-layers>
set -uo pipefail
check="$1"
work="$(mktemp -d)"
trap 'rm -rf "$work"' EXIT
failures=0
n=0

fail() {
  echo "FAIL: $*"
  failures=$((failures + 1))
}

# Writes `text` as the first line of src/`file` under `tree`.
put() {
  local tree="$1" file="$2" text="$3"
  mkdir -p "$tree/src/$(dirname "$file")"
  printf '%s\n' "$text" >>"$tree/src/$file"
}

# file | include line | what the message must say
refused='
stock/lot_service.h|#include "sales/lot_consomme.h"|sales includes stock, never the reverse
customers/client_service.h|#include "sales/vente_groupe.h"|sales includes customers, never the reverse
stock/lot.h|#include "catalogue/produit.h"|catalogue includes stock, never the reverse
core/autorisations.cpp|#include "security/permissions.h"|core may include only platform
security/role.cpp|#include "sync/outbox.h"|sync includes security, never the reverse
sales/ui/ajouter_vente_page.cpp|#include "catalogue/ui/ajouter_produit_page.h"|no other subsystem'"'"'s pages
security/ui/auth_gate.cpp|#include "dashboard/ui/dashboard_page.h"|no other subsystem'"'"'s pages
ui/tiles/produits_modele.h|#include "catalogue/produit.h"|shared widgets know no subsystem'"'"'s record
ui/navigator.cpp|#include "sales/ui/ventes_page.h"|shared widgets know no subsystem'"'"'s record or page
ui/page.cpp|#include "app/application_services.h"|only the application includes src/app
sales/ui/ventes_page.cpp|#include "app/zelvan_stock_pro.h"|only the application includes src/app
stock/ui/lots_page.cpp|#include "core/database_helper.h"|never touch the database
stock/lot_service.cpp|#include "stock/ui/lots_page.h"|the domain never includes pages or widgets
sales/vente_service.cpp|#include "ui/page.h"|the domain never includes pages or widgets
sales/vente_service.cpp|#include <QtWidgets/QLabel>|QtCore and QtNetwork only
catalogue/produit.cpp|  #  include <QWidget>|QtCore and QtNetwork only
platform/camera.cpp|#include "core/horloge.h"|the platform layer depends on nothing of src/
core/l10n/textes.cpp|#include "security/role.h"|core may include only platform
newsubsystem/thing.h|#include "core/horloge.h"|folder newsubsystem has no row
sales/vente_service.cpp|#include "security/security_context_service.h"|sales may include only
stock/lot_service.cpp|#include "sync/synchronisation_outbox_service.h"|stock may include only
stock/projection_stock.cpp|#include "sync_engine/moteur.h"|sync_engine includes stock, never the reverse
sync_server/etat_serveur.cpp|#include "sales/vente_service.h"|sync_server may include only platform core sync
sync_server/etat_serveur.cpp|#include "lan/serveur_https.h"|lan includes sync_server, never the reverse
sync_engine/moteur.cpp|#include "lan/client_epingle.h"|lan includes sync_engine, never the reverse
sync_engine/ui/page_synchronisation.cpp|#include "lan/ui/page_appairage.h"|no other subsystem'"'"'s pages
stock/ui/lots_page.cpp|#include "sales/vente_service.h"|stock/ui may include only
newsubsystem/ui/page.cpp|#include "core/horloge.h"|folder newsubsystem/ui has no row
'

while IFS='|' read -r file text why; do
  [[ -z "$file" ]] && continue
  tree="$work/case$((++n))"
  put "$tree" "$file" "$text"
  output="$("$check" "$tree" 2>&1)"
  status=$?
  if [[ $status -ne 1 ]]; then
    fail "$file: '$text' exits with $status, not 1: $output"
    continue
  fi
  if [[ "$(grep -c '^layering: ' <<<"$output")" -ne 1 ]]; then
    fail "$file: '$text' gives other than one complaint: $output"
  fi
  if [[ "$file" != newsubsystem/* && "$output" != *"$file:1 includes"* ]]; then
    fail "$file: '$text' is not named by its file and line: $output"
  fi
  if [[ "$output" != *"$why"* ]]; then
    fail "$file: '$text' does not say \"$why\": $output"
  fi
done <<<"$refused"

# Allowed: a subsystem over the lower ones, the pages over any domain folder, the shared
# widgets and the offered page helpers, the application over everything, local headers.
allowed="$work/allowed"
put "$allowed" sales/vente_service.cpp '#include "stock/lot_service.h"'
put "$allowed" sales/vente_service.cpp '#include "catalogue/produit.h"'
put "$allowed" sales/vente_service.cpp '#include "customers/creance_client_service.h"'
put "$allowed" sales/vente_service.cpp '#include <QString>'
put "$allowed" sales/agregat_vente.cpp '#include "sync/sync_sale_aggregate.h"'
put "$allowed" lan/serveur.cpp '#include "security/security_context_service.h"'
put "$allowed" lan/composition.cpp '#include "sync_server/serveur_sync.h"'
put "$allowed" lan/composition.cpp '#include "sync_engine/moteur.h"'
put "$allowed" sync_engine/moteur.cpp '#include "sales/services_ventes.h"'
put "$allowed" sync_engine/moteur.cpp '#include "inventory/services_inventaires.h"'
put "$allowed" sync_server/serveur_sync.cpp '#include "sync/sync_entity_registry.h"'
put "$allowed" sync_engine/ui/page_synchronisation.cpp '#include "sync_engine/moteur.h"'
put "$allowed" lan/ui/page_appairage.cpp '#include "lan/appairage.h"'
put "$allowed" stock/projection_stock.cpp '#include "sync/projection_entrante.h"'
put "$allowed" sales/projection_vente.cpp '#include "sync/sync_remote_change.h"'
put "$allowed" sales/vente_service.cpp '#include <nlohmann/json.hpp>'
put "$allowed" catalogue/produit_service.cpp '#include "stock/stock_adjustment_service.h"'
# A loop of the fold listed with its reason: the lot form over the catalogue, which includes stock.
put "$allowed" stock/ui/ajouter_lot_page.cpp '#include "catalogue/produit.h"'
put "$allowed" security/role.cpp '#include "core/horloge.h"'
put "$allowed" core/schema/creation.cpp '#include "core/database_helper.h"'
put "$allowed" core/schema/creation.cpp '#include "platform/dossier.h"'
put "$allowed" sales/ui/ventes_page.cpp '#include "sales/ui/detail_vente_page.h"'
put "$allowed" sales/ui/ventes_page.cpp '#include "customers/client_service.h"'
put "$allowed" sales/ui/ventes_page.cpp '#include "security/ui/permission_guard.h"'
put "$allowed" sales/ui/ventes_page.cpp '#include "ui/feedback/message_bar.h"'
put "$allowed" sales/ui/ventes_page.cpp '#include <QtWidgets/QLabel>'
put "$allowed" sales/ui/ventes_page.cpp '#include "ventes_page_p.h"'
put "$allowed" dashboard/ui/dashboard_page.cpp '#include "core/ui/enterprise_context_selector.h"'
put "$allowed" ui/page.cpp '#include "core/langue_active.h"'
put "$allowed" ui/lists/chargeur.h '#include "platform/images_produits.h"'
put "$allowed" app/main.cpp '#include "dashboard/ui/dashboard_page.h"'
put "$allowed" app/main.cpp '#include "core/database_helper.h"'
put "$allowed" platform/camera.cpp '#include "platform/horloge_monotone.h"'
put "$allowed" platform/camera.cpp '#include <ZXing/ReadBarcode.h>'
output="$("$check" "$allowed" 2>&1)"
status=$?
if [[ $status -ne 0 || "$output" != "layering: every include points the allowed way" ]]; then
  fail "the allowed tree is refused ($status): $output"
fi

# A loop once the pages are folded with their subsystem, not listed: the purchase page may include
# sales, so sales including purchasing is refused both by its row and as a loop, on the page's
# include that closes it.
loop="$work/loop"
put "$loop" purchasing/ui/nouvel_achat_page.cpp '#include "sales/vente_service.h"'
put "$loop" sales/vente_service.cpp '#include "purchasing/achat_service.h"'
output="$("$check" "$loop" 2>&1)"
status=$?
if [[ $status -ne 1 ]]; then fail "an unlisted loop exits with $status, not 1: $output"; fi
if [[ "$output" != *'purchasing/ui/nouvel_achat_page.cpp:1 includes "sales/vente_service.h": with it purchasing and sales include each other'* ]]; then
  fail "an unlisted loop is not named on the page include that closes it: $output"
fi
if [[ "$output" != *"sales/vente_service.cpp:1 includes"*"sales may include only"* ]]; then
  fail "the upward include of the loop is not refused by its row: $output"
fi

# A root without src/ is a usage error, not a pass.
mkdir -p "$work/empty"
"$check" "$work/empty" >/dev/null 2>&1
status=$?
if [[ $status -ne 2 ]]; then fail "a root without src/ exits with $status, not 2"; fi

if [[ $failures -ne 0 ]]; then
  echo "$failures failure(s)"
  exit 1
fi
echo "every case passed ($n refused includes, one allowed tree, one loop)"
