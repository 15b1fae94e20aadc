#!/usr/bin/env python3
"""The labelled sets of the real program on a virtual X server of the script's own, driven
by keystrokes as an operator gives them: Alt+T opens the set picker from the main window, Alt+S
then N asks for a new set, typing and Enter answer, the Data box takes the number, Alt+F then S
saves, Home and Enter edit the first row's set, Esc or the close box leaves the picker. The
script checks DS.dat before and after the picker is left, finds a set by a label typed in lower
case, and that ending the program does not write DS.dat. Every wait is bounded; the program is
ended at the end.

Usage: sets_by_keys.py <path of the program file>
"""

import os
import sys

sys.dont_write_bytecode = True  # no cache files in the source tree
sys.path.insert(0, os.path.join(os.path.dirname(os.path.abspath(__file__)), "..", "support"))
from pellow_session import (Checks, Copies, XServer, close_box, exit_confirm, focus,  # noqa: E402
                            keys, open_by_keys, read, type_text, wait_for_bytes, wait_for_exit,
                            wait_for_window, wait_until_gone, windows_named)

check = Checks()


def open_picker(main_window, process):
    picker = open_by_keys(main_window, "EditPick", "alt+t", process=process)
    check(picker is not None, "Alt+T on the main window opens the set picker")
    return picker


def main():
    with XServer(), Copies(sys.argv[1], "pellow-sets-") as copies:
        start_bytes = b"LABEL\tAlpha\r\nDATA\t 25 \r\n"
        process = copies.start(files={"DS.dat": start_bytes})
        ds_path = os.path.join(copies.folder(), "DS.dat")

        main_window = wait_for_window("Pellow", process)
        if not check(main_window is not None, "the program starts"):
            return 1

        # A new set: the prompt, the label typed between blanks, the data, Save.
        picker = open_picker(main_window, process)
        if picker is None:
            return 1
        prompt = open_by_keys(picker, "New Set", "alt+s", "n", process=process)
        if not check(prompt is not None, "Alt+S then N asks for the new set's label"):
            return 1
        focus(prompt)
        type_text("  new one ")
        keys("Return")
        editor = wait_for_window("Editing Set Label NEW ONE:", process)
        if not check(editor is not None, "the set editor opens on the label in capitals"):
            return 1
        focus(editor)
        type_text("77")  # the focus is in the Data box
        keys("alt+f", "s")
        check(wait_until_gone("Editing Set Label NEW ONE:", process), "Save closes the set editor")
        check(read(ds_path) == start_bytes, "nothing is written while the picker is open")

        focus(picker)
        keys("Escape")
        check(wait_until_gone("EditPick", process), "Esc in the list leaves the picker")
        expected = start_bytes + b"LABEL\tNEW ONE\r\nDATA\t 77 \r\n"
        check(wait_for_bytes(ds_path, expected),
              f"leaving the picker writes DS.dat: {read(ds_path)!r}")

        # Find by a label in another case; Esc quits the unchanged editor without a question.
        os.remove(ds_path)
        picker = open_picker(main_window, process)
        if picker is None:
            return 1
        prompt = open_by_keys(picker, "Find Set", "alt+s", "f", process=process)
        if check(prompt is not None, "Alt+S then F asks for a label to find"):
            focus(prompt)
            type_text("alpha")
            keys("Return")
            editor = wait_for_window("Editing Set Label Alpha:", process)
            if check(editor is not None, "the set is found without regard to case"):
                focus(editor)
                keys("Escape")
                check(wait_until_gone("Editing Set Label Alpha:", process),
                      "Esc quits the set editor")
                check(not windows_named("Confirm Abandon", process),
                      "an unchanged set asks nothing")
        focus(picker)
        keys("Escape")
        check(wait_until_gone("EditPick", process), "Esc leaves the picker again")
        check(wait_for_bytes(ds_path, expected),
              f"every later exit from the picker writes DS.dat again: {read(ds_path)!r}")

        # Enter on a row of the list edits its set; the close box leaves the picker.
        picker = open_picker(main_window, process)
        if picker is None:
            return 1
        # The first row, Alpha's, which sorts before NEW ONE's.
        editor = open_by_keys(picker, "Editing Set Label Alpha:", "End", "Home", "Return",
                              process=process)
        if check(editor is not None, "Home and Enter in the list edit the set of the row"):
            focus(editor)
            keys("Escape")
            check(wait_until_gone("Editing Set Label Alpha:", process),
                  "Esc quits the set editor again")
        focus(picker)
        close_box(picker)
        check(wait_until_gone("EditPick", process), "the close box leaves the picker")

        # Exit > Confirm ends the program without writing the sets.
        os.remove(ds_path)
        exit_confirm(main_window)
        check(wait_for_exit(process, 10) is not None, "Exit > Confirm ends the program")
        check(read(ds_path) is None, "the program's end does not write DS.dat")
    return check.verdict()


if __name__ == "__main__":
    sys.exit(main())
