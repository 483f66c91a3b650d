import { Button as LibraryButton, type ButtonProps as LibraryButtonProps } from "@heroui/react";

export type ButtonProps = LibraryButtonProps;

// The app's button: the UI library's, so that every screen looks and behaves the same.
// The label is the content; `onPress` runs when it is pressed.
export function Button(props: ButtonProps) {
  return <LibraryButton {...props} />;
}
