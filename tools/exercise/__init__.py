# SPDX-License-Identifier: MIT
"""The exercises' checker: builds a learner's sources of a demo, runs the program through
the driver (tools/drive/), and judges what it draws against what the exercise asks.

One module a job:
  exercises  the exercises of exercises/<demo>/<n>/ (exercise.toml, the patches)
  trees      the learner's sources and the reference solution, each built in a tree of
             its own under build-exercise/
  looks      what a check drives and looks at, and how it puts a difference in words
  check      one check: build, run, judge; the verdict and its three pictures
  progress   each exercise's state and the hints shown, in the checkout's
             .exercise-progress
  __main__   ./exercise.sh list | check | watch | hint | reset
"""
