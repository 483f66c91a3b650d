// The pages of the modes other than the main application belong to their own screens; until
// those exist each shows only what it is.
export function OtherModePage({ title }: { title: string }) {
  return (
    <main className="flex min-h-screen items-center justify-center">
      <h1 className="text-xl font-semibold">{title}</h1>
    </main>
  );
}
