// The frame around the working screens: a 246 px sidebar from 768 px wide, a top header and a
// bottom tab bar below; the sync banner between the header and the screen.
import { useEffect } from "preact/hooks";
import { invoke } from "../../bridge";
import { startSteps, usePaintedMark } from "../../marks";
import { Button } from "../../widgets/Button";
import {
  AppMark,
  IconArrows,
  IconChevronUpDown,
  IconGrid,
  IconHistory,
  IconPlus,
  IconPlusCircle,
  IconRefresh,
} from "../../widgets/icons";
import { useMinWidth, useTabNavigation } from "./navigation";
import type { ShellTab, ShellView, TabId } from "./protocol";
import { TAB_SCREENS } from "./tabs";
import { ThemeToggle } from "./ThemeToggle";

const TAB_ICONS: Record<TabId, (p: { size?: number }) => preact.JSX.Element> = {
  dashboard: IconGrid,
  saisie: IconPlusCircle,
  historique: IconHistory,
  import: IconArrows,
};

const refresh = () => void invoke("shell.refresh", {}).catch(() => undefined);
const switchStore = () => void invoke("shell.switch_store", {}).catch(() => undefined);
const reportFramePainted = (at: number) => void invoke("frame_painted", { at, steps: startSteps() }).catch(() => undefined);

function Badge({ text }: { text: string }) {
  if (!text) return null;
  return (
    <span class="badge amount" data-testid="pending-badge">
      {text}
    </span>
  );
}

// One tab: in the sidebar (icon, label, badge after it) or in the bottom bar (icon with its badge
// above the short label).
function TabButton(props: { tab: ShellTab; current: boolean; bar: boolean; badge: string; onChoose: () => void }) {
  const { tab, current, bar } = props;
  const Icon = TAB_ICONS[tab.id];
  const kind = bar ? "bar-tab" : "side-tab";
  const badge = tab.id === "import" && <Badge text={props.badge} />;
  return (
    <button
      type="button"
      class={current ? `${kind} ${kind}-on` : kind}
      aria-current={current ? "page" : undefined}
      data-tab={tab.id}
      onClick={props.onChoose}
    >
      {bar ? (
        <>
          <span class="bar-tab-icon">
            <Icon size={20} />
            {badge}
          </span>
          <span class="bar-tab-label">{tab.short}</span>
        </>
      ) : (
        <>
          <Icon size={18} />
          <span class="side-tab-label">{tab.label}</span>
          {badge}
        </>
      )}
    </button>
  );
}

function VaultButton({ name, compact }: { name: string; compact?: boolean }) {
  return (
    <button
      type="button"
      class={compact ? "vault-btn vault-btn-compact" : "vault-btn"}
      onClick={switchStore}
      data-testid="vault-button"
    >
      <AppMark size={compact ? 26 : 32} />
      <span class="vault-text">
        <span class="vault-name" data-testid="vault-name">
          {name}
        </span>
        <span class="vault-sub">Changer de coffre</span>
      </span>
      <IconChevronUpDown size={16} class="vault-chevron" />
    </button>
  );
}

function SyncBanner({ banner }: { banner: NonNullable<ShellView["banner"]> }) {
  return (
    <div class="sync-banner" role="status" data-testid="sync-banner">
      <p>{banner.message}</p>
      <Button look="secondary" disabled={banner.retryDisabled} onClick={refresh}>
        {banner.retryLabel}
      </Button>
    </div>
  );
}

export function AppFrame({ view }: { view: ShellView }) {
  const [tab, choose] = useTabNavigation();
  const wide = useMinWidth(768);
  const Screen = TAB_SCREENS[tab];
  // The host hears it too: the start-up benchmark reads the moment from the program's output.
  usePaintedMark("frame:painted", reportFramePainted);

  // Ctrl+N opens the entry form.
  useEffect(() => {
    const onKey = (event: KeyboardEvent) => {
      if (event.ctrlKey && !event.altKey && !event.shiftKey && event.key.toLowerCase() === "n") {
        event.preventDefault();
        choose("saisie");
      }
    };
    addEventListener("keydown", onKey);
    return () => removeEventListener("keydown", onKey);
  }, [choose]);

  // One tree for both layouts: the content keeps its place (the outer frame's second child) when
  // the width crosses 768 px, so a half-typed form, the history's search and scroll survive it.
  const bar = !wide;
  const tabs = view.tabs.map((t) => (
    <TabButton key={t.id} tab={t} current={t.id === tab} bar={bar} badge={view.pendingBadge}
      onChoose={() => choose(t.id)} />
  ));
  return (
    <div class={wide ? "frame frame-wide" : "frame frame-narrow"} data-layout={wide ? "wide" : "narrow"}>
      {wide ? (
        <aside class="sidebar">
          <VaultButton name={view.vaultName} />
          <Button look="primary" wide icon={<IconPlus size={18} />} onClick={() => choose("saisie")}>
            Nouvelle dépense
          </Button>
          <nav class="side-tabs" aria-label="Onglets">
            {tabs}
          </nav>
          <div class="sidebar-spacer" />
          <ThemeToggle theme={view.theme} />
          <button
            type="button"
            class="refresh-btn"
            disabled={view.syncing}
            onClick={refresh}
            data-testid="refresh"
            aria-busy={view.syncing || undefined}
          >
            <span class="refresh-dot" aria-hidden="true" />
            <span class="refresh-text">
              <span class="refresh-label">{view.refreshLabel}</span>
              <span class="refresh-sub">récupérer les changements</span>
            </span>
            <IconRefresh size={17} class={view.syncing ? "spinning" : undefined} />
          </button>
        </aside>
      ) : (
        <header class="topbar">
          <VaultButton name={view.vaultName} compact />
          <div class="topbar-actions">
            <button
              type="button"
              class="square-btn"
              aria-label="Rafraîchir"
              title="Rafraîchir"
              disabled={view.syncing}
              onClick={refresh}
              data-testid="refresh"
              aria-busy={view.syncing || undefined}
            >
              <IconRefresh size={17} class={view.syncing ? "spinning" : undefined} />
            </button>
            <ThemeToggle theme={view.theme} />
          </div>
        </header>
      )}
      <div class="frame-main">
        {view.banner ? <SyncBanner banner={view.banner} /> : null}
        <main class="frame-content" data-tab={tab} data-screen={tab}>
          <Screen key={tab} />
        </main>
      </div>
      {bar ? (
        <nav class="tabbar" aria-label="Onglets">
          {tabs}
        </nav>
      ) : null}
    </div>
  );
}
