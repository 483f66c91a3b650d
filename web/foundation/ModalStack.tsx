import { createContext, useCallback, useContext, useMemo, useState, type ReactNode } from "react";

interface StackedModal {
  id: number;
  content: ReactNode;
}

export interface ModalStack {
  // Puts a modal on top of the stack; the returned function takes it off again.
  open(content: ReactNode): () => void;
}

const ModalStackContext = createContext<ModalStack | null>(null);

// Holds the modals that screens open, so that the newest lies above the older ones.
export function ModalStackProvider({ children }: { children: ReactNode }) {
  const [modals, setModals] = useState<StackedModal[]>([]);
  const [nextId] = useState(() => ({ value: 0 }));

  const open = useCallback(
    (content: ReactNode) => {
      const id = nextId.value++;
      setModals((current) => [...current, { id, content }]);
      return () => setModals((current) => current.filter((modal) => modal.id !== id));
    },
    [nextId],
  );
  const stack = useMemo(() => ({ open }), [open]);

  return (
    <ModalStackContext value={stack}>
      {children}
      {modals.map((modal) => (
        <div key={modal.id}>{modal.content}</div>
      ))}
    </ModalStackContext>
  );
}

export function useModalStack(): ModalStack {
  const stack = useContext(ModalStackContext);
  if (!stack) throw new Error("useModalStack needs a ModalStackProvider above it");
  return stack;
}
