% An error ends the rest of its line; the next line runs.
a = 1; error('boom'); disp('after')
b = 2; undefined_name; disp('not shown'), b = 3
disp(b)
for k = 1:3
  disp(k); error('in the block'); disp('not shown')
end, disp('not shown either')
disp('goes on')
