% gsrun: --debug
% In debug mode every error names its file, line and column.
20 dict begin
"debug_positions.inc" run
/outer {
    1 inner
} def
outer
count print
end
% gsrun exits 1: the case raises errors on purpose.
