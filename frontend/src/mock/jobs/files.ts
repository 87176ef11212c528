// The mock's opening of the documents the program made: OpenPath and
// ShowInFolder take only files under the mock's files folder with the
// kinds the program opens, and refuse others with the program's words.
// "openNothing" plays a desktop without a program for documents: OpenPath
// fails as the opener's verdict makes the program fail, and the folder
// still opens; "folderNothing" plays a desktop without a file manager
// either: ShowInFolder says so with the folder the file is in.
export function mockFileBindings(params: URLSearchParams, language: () => "en" | "pt-BR"): Record<string, (...args: unknown[]) => unknown> {
  const ours = (v: unknown): string => {
    const p = String(v ?? "").trim();
    if (!p.startsWith("/mock/files/") || p.includes("/../") || !/\.(pdf|docx|png|txt|md)$/i.test(p)) {
      throw language() === "pt-BR" ? "só é possível abrir arquivos criados pelo app" : "can only open files the app created";
    }
    return p;
  };
  const name = (p: string) => p.slice(p.lastIndexOf("/") + 1);
  return {
    OpenPath: (v) => {
      const p = ours(v);
      if (params.has("openNothing")) throw `open ${name(p)}: open ${p}: no program opened it (the opener ended with status 3)`;
      return null;
    },
    ShowInFolder: (v) => {
      const p = ours(v);
      if (params.has("folderNothing")) {
        const folder = p.slice(0, p.lastIndexOf("/"));
        throw language() === "pt-BR"
          ? `nenhum gerenciador de arquivos abriu; o arquivo está em ${folder}`
          : `no file manager opened; the file is in ${folder}`;
      }
      return null;
    },
  };
}
