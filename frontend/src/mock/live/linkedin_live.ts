// The mock's in-app LinkedIn view: "linkedinLive=<kind>" starts with a
// LinkedIn page shown of that kind; "linkedinLiveBusy" makes closing it
// refuse as a running assist step does. The picture comes from the mock's
// live socket.
type Emit = (name: string, payload: unknown) => void;

export function mockLinkedInLiveBindings(
  emit: Emit,
  params: URLSearchParams,
  liveConnect: (...args: unknown[]) => unknown,
  language: () => "en" | "pt-BR" = () => "en",
): Record<string, (...args: unknown[]) => unknown> {
  const kind = params.get("linkedinLive");
  let state = { open: kind !== null, kind: kind ?? "", window: false };
  const set = (next: typeof state) => {
    state = next;
    emit("linkedin:live", { ...state });
  };
  const release = () => {
    if (params.has("linkedinLiveBusy")) {
      // In the interface language, as the program words it.
      throw language() === "pt-BR"
        ? "a janela do LinkedIn está ocupada: pare o passo atual primeiro"
        : "the assisted LinkedIn window is busy: stop its step first";
    }
  };
  return {
    GetLinkedInLive: () => ({ ...state }),
    LinkedInLiveConnect: (...args: unknown[]) => liveConnect(...args),
    LinkedInLiveResize: () => null,
    LinkedInLiveClose: () => {
      release();
      set({ ...state, open: false, kind: "" });
      return null;
    },
    LinkedInUseWindow: () => {
      release();
      set({ open: false, kind: "", window: true });
      return null;
    },
  };
}
